#!/usr/bin/env bash
# Builds the 64-bit Windows module on this Debian machine with mingw-w64 and packs it:
#   scripts/build-windows.sh [--with-tests]
# gives build-windows/Nordwisp-<version>-win64-setup.exe, the installer that puts the bundle into
# the VST3 folder (C:\Program Files\Common Files\VST3), and build-windows/Nordwisp-<version>-win64.zip,
# which unpacks there as Nordwisp.vst3\Contents\x86_64-win\Nordwisp.vst3.
# --with-tests also builds the module checks and the hosted tests that scripts/test-windows.sh
# runs. Prints only errors and the packages' paths. NORDWISP_JOBS limits the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
jobs=${NORDWISP_JOBS:-$(nproc)}

withTests=OFF
targets=(NordwispWindowsPackage NordwispWindowsInstaller)
if [ "${1:-}" = "--with-tests" ]; then
    withTests=ON
    targets+=(all)
elif [ $# -gt 0 ]; then
    echo "usage: scripts/build-windows.sh [--with-tests]" >&2
    exit 2
fi

scripts/setup-windows.sh

NORDWISP_JOBS=$jobs scripts/windows-deps.sh "$build/deps"

mkdir -p "$build"
log=$build/build.log
if ! cmake -S . -B "$build/module" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
        -DNORDWISP_WINDOWS_PREFIX="$build/deps/prefix" \
        -DNORDWISP_BUILD_TESTS=OFF -DNORDWISP_BUILD_WINDOWS_TESTS=$withTests \
        -DNORDWISP_WINDOWS_PACKAGE_DIR="$build" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build-windows: configuring failed" >&2
    exit 1
fi

if ! cmake --build "$build/module" --parallel "$jobs" --target "${targets[@]}" >"$log" 2>&1; then
    grep -E 'error|FAILED|undefined reference' "$log" | head -n 40 >&2
    echo "build-windows: building failed (full log: $log)" >&2
    exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/module/CMakeCache.txt")
ls "$build/Nordwisp-$version-win64-setup.exe" "$build/Nordwisp-$version-win64.zip"
