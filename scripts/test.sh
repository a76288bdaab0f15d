#!/usr/bin/env bash
# Builds Nordwisp and runs every test. On a fresh Debian machine it installs what it needs first.
# Every build it makes treats a compiler warning in our own code as an error. Quiet while all goes
# well: a failed build prints its errors, a failed test its output.
#
# The configurations (the main build followed by the Windows cross-build, the AddressSanitizer
# with the fuzzers, the RealtimeSanitizer, the ThreadSanitizer) build side by side, two or three at
# a time, sharing NORDWISP_JOBS between them (see sideBySide in lib.sh).
set -euo pipefail
export NORDWISP_WARNINGS_AS_ERRORS=ON
source "$(dirname "$0")/lib.sh"

# Everything any configuration installs, at once, before they run side by side.
scripts/setup.sh clang-14 libclang-rt-14-dev clang-22 libclang-rt-22-dev
scripts/setup-windows.sh

# The main build runs the sanitizer builds' tests too (labels asan, tsan, fuzz), so it is pointed
# at them from the start.
mkdir -p build
log=build/test-build.log
quietly "$log" "configuring" configureBuild build -DNORDWISP_BUILD_TESTS=ON -DNORDWISP_COPY_PLUGIN=OFF \
    -DNORDWISP_BUILD_PACKAGE=ON -DNORDWISP_SANITIZER_ROOT="$PWD"

# The Windows build packs the factory presets that the main build writes, so it follows it.
buildMainThenWindows()
{
    quietly "$log" "building" buildTargets build
    NORDWISP_PRESETS_DIR=$PWD/build/presets/VST3 scripts/test-windows.sh
}

sideBySide buildMainThenWindows scripts/test-sanitizers.sh\ asan scripts/test-rtsan.sh scripts/test-sanitizers.sh\ tsan

# Tests that open windows need a display; a virtual one stands in.
withVirtualDisplay ctest --test-dir build --output-on-failure --parallel "$NORDWISP_JOBS"
