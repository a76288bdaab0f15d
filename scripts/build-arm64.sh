#!/usr/bin/env bash
# Cross-builds Nordwisp for 64-bit ARM Linux (Debian's arm64: Raspberry Pi OS 64-bit and the LV2
# boxes) on this machine with Debian's aarch64 compiler and packs it:
#   scripts/build-arm64.sh [--with-tests]
# gives build-arm64/nordwisp_<version>_arm64.deb, with the aarch64 Nordwisp.vst3
# (Contents/aarch64-linux/Nordwisp.so), Nordwisp.lv2, the factory presets and nordwisp-render;
# the bundles themselves are in build-arm64/module/Nordwisp_artefacts/Release.
# --with-tests also builds the in-process and hosted tests that scripts/test-arm64.sh runs under
# qemu-user. Prints only errors and the package's path. NORDWISP_JOBS limits the parallel jobs.
#
# What only the plug-in's code or this project's tools can write (the presets, the LV2 Turtle
# files, the man page) comes from a Release build for this machine (cmake/NordwispHostBuild.cmake),
# as do the renders the tests compare with: NORDWISP_HOST_BUILD names one that has built them (in
# the test command, the main build); without it, a build of its own in build-arm64/host.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$PWD
build=$root/build-arm64

withTests=OFF
targets=(Nordwisp_VST3 Nordwisp_LV2 nordwisp-render NordwispDebianPackage)
if [ "${1:-}" = "--with-tests" ]; then
    withTests=ON
    targets=(all)
elif [ $# -gt 0 ]; then
    echo "usage: scripts/build-arm64.sh [--with-tests]" >&2
    exit 2
fi

scripts/setup-arm64.sh

mkdir -p "$build"
log=$build/build.log

hostTargets=(Nordwisp_VST3 Nordwisp_LV2 NordwispPresets NordwispManPage nordwisp-render)
host=${NORDWISP_HOST_BUILD:-}
if [ -z "$host" ]; then
    host=$build/host
    quietly "$log" "configuring the build for this machine" configureBuild "$host" -DNORDWISP_BUILD_TESTS=OFF -DNORDWISP_COPY_PLUGIN=OFF
    quietly "$log" "building for this machine" buildTargets "$host" "${hostTargets[@]}"
fi

quietly "$log" "configuring" configureBuild "$build/module" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DNORDWISP_HOST_BUILD_DIR="$host" \
    -DNORDWISP_BUILD_TESTS=$withTests -DNORDWISP_BUILD_PACKAGE=ON -DNORDWISP_COPY_PLUGIN=OFF \
    -DNORDWISP_PACKAGE_DIR="$build" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST

quietly "$log" "building" buildTargets "$build/module" "${targets[@]}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/module/CMakeCache.txt")
ls "$build/nordwisp_${version}_arm64.deb"
