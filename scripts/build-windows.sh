#!/usr/bin/env bash
# Builds the 64-bit Windows module on this Debian machine with mingw-w64 and packs it:
#   scripts/build-windows.sh [--with-tests]
# gives build-windows/Nordwisp-<version>-win64-setup.exe, the installer that puts the bundle into
# the VST3 folder (C:\Program Files\Common Files\VST3), and build-windows/Nordwisp-<version>-win64.zip,
# which unpacks there as Nordwisp.vst3\Contents\x86_64-win\Nordwisp.vst3.
# --with-tests also builds the module checks and the hosted tests that scripts/test-windows.sh
# runs. Prints only errors and the packages' paths. NORDWISP_JOBS limits the parallel jobs;
# NORDWISP_PRESETS_DIR (see below) takes the presets from a build that has written them.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$PWD
build=$root/build-windows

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

scripts/windows-deps.sh "$build/deps"

mkdir -p "$build"
log=$build/build.log

# The factory presets are written by a program of the plug-in's own code, which a cross build
# cannot run: a build for this machine writes them, and the Windows build packs them. Where such a
# build has already written them (in the test command, the AddressSanitizer build),
# NORDWISP_PRESETS_DIR names its folder of .vstpreset files; where that holds none (that build
# failed), a build of its own writes them.
presets=${NORDWISP_PRESETS_DIR:-}
if ! ls "${presets:-/nonexistent}"/*.vstpreset >/dev/null 2>&1; then
    quietly "$log" "configuring the presets' build" cmake --preset windows-presets
    quietly "$log" "writing the presets" buildPreset windows-presets
    presets=$build/presets/presets/VST3
fi

# The preset (windows, in CMakePresets.json) names the toolchain, the libraries' prefix and the
# package folder; the tests and the presets' folder are this run's.
quietly "$log" "configuring" cmake --preset windows \
    -DNORDWISP_BUILD_WINDOWS_TESTS=$withTests -DNORDWISP_VST3_PRESETS_DIR="$presets"

quietly "$log" "building" buildPreset windows "${targets[@]}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/module/CMakeCache.txt")
ls "$build/Nordwisp-$version-win64-setup.exe" "$build/Nordwisp-$version-win64.zip"
