#!/usr/bin/env bash
# Makes the packages a user installs:
#   scripts/package.sh [deb|windows]
# deb: build/nordwisp_<version>_amd64.deb, from the Release build in build/;
# windows: build-windows/Nordwisp-<version>-win64-setup.exe and the zip beside it, cross-built
# with mingw-w64 (scripts/build-windows.sh). Without an argument, both. Prints the packages' paths.
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
case $what in
    deb|windows|all) ;;
    *) echo "usage: scripts/package.sh [deb|windows]" >&2; exit 2 ;;
esac

if [ "$what" != windows ]; then
    scripts/setup.sh
    # The test option is left as the build folder has it; a fresh folder builds the plug-in only.
    testOption=()
    [ -f build/CMakeCache.txt ] || testOption=(-DNORDWISP_BUILD_TESTS=OFF)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORDWISP_COPY_PLUGIN=OFF \
        -DNORDWISP_BUILD_PACKAGE=ON "${testOption[@]}" >/dev/null
    log=build/package.log
    if ! cmake --build build --parallel "${NORDWISP_JOBS:-$(nproc)}" --target NordwispDebianPackage >"$log" 2>&1; then
        grep -E 'error|FAILED' "$log" | head -n 40 >&2
        echo "package: building the Debian package failed (full log: $log)" >&2
        exit 1
    fi
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
    ls "build/nordwisp_${version}_$(dpkg --print-architecture).deb"
fi

if [ "$what" != deb ]; then
    scripts/build-windows.sh >/dev/null
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/module/CMakeCache.txt)
    ls "build-windows/Nordwisp-$version-win64-setup.exe" "build-windows/Nordwisp-$version-win64.zip"
fi
