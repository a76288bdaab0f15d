#!/usr/bin/env bash
# Makes the packages a user installs:
#   scripts/package.sh [deb|arm64|windows]
# deb: build/nordwisp_<version>_amd64.deb, from the Release build in build/;
# arm64: build-arm64/nordwisp_<version>_arm64.deb, cross-built with Debian's aarch64 compiler
# (scripts/build-arm64.sh; with all three, from the presets, man page and LV2 Turtle files of the
# build in build/);
# windows: build-windows/Nordwisp-<version>-win64-setup.exe and the zip beside it, cross-built
# with mingw-w64 (scripts/build-windows.sh). Without an argument, all three. Prints the packages'
# paths.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

what=${1:-all}
case $what in
    deb|arm64|windows|all) ;;
    *) echo "usage: scripts/package.sh [deb|arm64|windows]" >&2; exit 2 ;;
esac

if [ "$what" = deb ] || [ "$what" = all ]; then
    scripts/setup.sh
    # The test option is left as the build folder has it; a fresh folder builds the plug-in only.
    testOption=()
    [ -f build/CMakeCache.txt ] || testOption=(-DNORDWISP_BUILD_TESTS=OFF)
    mkdir -p build
    log=build/package.log
    quietly "$log" "configuring" cmake --preset release "${testOption[@]}"
    quietly "$log" "building the Debian package" buildPreset release NordwispDebianPackage
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
    ls "build/nordwisp_${version}_$(dpkg --print-architecture).deb"
fi

if [ "$what" = arm64 ] || [ "$what" = all ]; then
    if [ "$what" = all ]; then
        NORDWISP_HOST_BUILD=$PWD/build scripts/build-arm64.sh
    else
        scripts/build-arm64.sh
    fi
fi

if [ "$what" = windows ] || [ "$what" = all ]; then
    scripts/build-windows.sh >/dev/null
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/module/CMakeCache.txt)
    ls "build-windows/Nordwisp-$version-win64-setup.exe" "build-windows/Nordwisp-$version-win64.zip"
fi
