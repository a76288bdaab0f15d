#!/usr/bin/env bash
# Cross-builds the image libraries that Debian's framework decodes PNG and JPEG with (libpng and
# libjpeg-turbo, which Debian ships no mingw packages of) from their Debian source packages into
# a prefix: scripts/windows-deps.sh <build folder>. Each package is taken at the newest source
# version that the mirror actually serves (a listed security update may not be served yet).
# Quiet unless something fails; does nothing when the prefix is already complete.
set -euo pipefail
build=$(mkdir -p "$1" && cd "$1" && pwd)
source "$(dirname "$0")/lib.sh"
root=$PWD
prefix=$build/prefix
work=$build/src
stamp=$prefix/.complete
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# One build of the prefix at a time (two Windows builds started at once); a later one finds it
# complete.
exec 9>"$build/.lock"
flock 9

[ -f "$stamp" ] && exit 0

rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
log=$build/deps.log
: >"$log"

fail()
{
    tail -n 40 "$log" >&2
    echo "windows-deps: $1 (full log: $log)" >&2
    exit 1
}

# Fetches and unpacks a source package at the newest version the mirror serves; prints its folder.
fetchSource()
{
    local package=$1 versions version
    # Source indexes may be missing although deb-src is configured (no apt-get update since).
    if ! apt-cache showsrc "$package" 2>/dev/null | grep -q '^Version: '; then
        aptGet update -qq >>"$log" 2>&1 || true
    fi
    versions=$(apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u |
        python3 -c '
import sys, subprocess, functools
vs = [l.strip() for l in sys.stdin if l.strip()]
def cmp (a, b):
    if a == b: return 0
    return -1 if subprocess.call (["dpkg", "--compare-versions", a, "lt", b]) == 0 else 1
print ("\n".join (sorted (vs, key = functools.cmp_to_key (cmp), reverse = True)))')
    [ -n "$versions" ] || fail "no source entries for $package (is deb-src configured?)"
    for version in $versions; do
        local dir=$work/$package-$version
        mkdir -p "$dir"
        if (cd "$dir" && apt-get source -qq "$package=$version") >>"$log" 2>&1; then
            echo "$package $version" >>"$prefix/VERSIONS"
            find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
            return 0
        fi
        echo "windows-deps: $package $version is listed but not served; trying an older one" >>"$log"
        rm -rf "$dir"
    done
    fail "no version of $package could be fetched"
}

cmakeBuild()
{
    local source=$1 name=$2
    shift 2
    cmake -S "$source" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DNORDWISP_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >>"$log" 2>&1 ||
        fail "configuring $name failed"
    cmake --build "$work/build-$name" --parallel "$NORDWISP_JOBS" >>"$log" 2>&1 || fail "building $name failed"
    cmake --install "$work/build-$name" >>"$log" 2>&1 || fail "installing $name failed"
}

pngSource=$(fetchSource libpng1.6)
cmakeBuild "$pngSource" libpng \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_FILES=ON

jpegSource=$(fetchSource libjpeg-turbo)
# The SIMD code would need nasm; the plug-in decodes no JPEG on any hot path.
cmakeBuild "$jpegSource" libjpeg \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -DWITH_ARITH_DEC=ON -DWITH_ARITH_ENC=ON
# The framework includes jpeglib.h with JPEG_INTERNALS defined, which pulls in jpegint.h.
cp "$jpegSource/jpegint.h" "$prefix/include/"

touch "$stamp"
