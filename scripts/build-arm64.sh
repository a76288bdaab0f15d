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
# What only the plug-in's code or this project's tools can write (the presets, the man page) comes
# from a Release build for this machine (cmake/NordwispHostBuild.cmake),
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

host=${NORDWISP_HOST_BUILD:-}
if [ -z "$host" ]; then
    host=$build/host
    quietly "$log" "configuring the build for this machine" cmake --preset arm64-host
    quietly "$log" "building for this machine" buildPreset arm64-host
fi

# The preset (arm64, in CMakePresets.json) names the toolchain and the package folder; the build
# for this machine and the tests are this run's.
quietly "$log" "configuring" cmake --preset arm64 -DNORDWISP_HOST_BUILD_DIR="$host" -DNORDWISP_BUILD_TESTS=$withTests

quietly "$log" "building" buildPreset arm64 "${targets[@]}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/module/CMakeCache.txt")
ls "$build/nordwisp_${version}_arm64.deb"
