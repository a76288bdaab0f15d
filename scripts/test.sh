#!/usr/bin/env bash
# Builds Nordwisp and runs every test. On a fresh Debian machine it installs what it needs first.
# Every build it makes treats a compiler warning in our own code as an error. Quiet while all goes
# well: a failed build prints its errors, a failed test its output.
#
# The configurations (the main build followed by the arm64 cross-build, the AddressSanitizer with
# the fuzzers followed by the Windows cross-build, the RealtimeSanitizer, the ThreadSanitizer)
# build side by side, two or three at a time, sharing NORDWISP_JOBS between them (see sideBySide
# in lib.sh).
set -euo pipefail
export NORDWISP_WARNINGS_AS_ERRORS=ON
source "$(dirname "$0")/lib.sh"

# The package's install test needs root, which it gets through sudo as the scripts do: asked for
# once, here, and kept fresh while the builds and tests run (they take longer than sudo's usual
# 15 minutes).
if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || sudo -v
    (while sleep 60; do sudo -n true 2>/dev/null || exit 0; done) &
    sudoKeeper=$!
    trap 'kill "$sudoKeeper" 2>/dev/null || true' EXIT
fi

# Everything any configuration installs, at once, before they run side by side.
scripts/setup.sh clang-22 libclang-rt-22-dev
scripts/setup-windows.sh
scripts/setup-arm64.sh

# The main build runs the sanitizer builds' tests too (labels asan, tsan, fuzz), so it is pointed
# at them from the start.
mkdir -p build
log=build/test-build.log
quietly "$log" "configuring" cmake --preset release

buildMain()
{
    quietly "$log" "building" buildPreset release
}

# The Windows build packs factory presets that a build for this machine writes: the
# AddressSanitizer build's (the same files as the main build's; that build ends before the main
# one), so it follows that build. On 2 cores the main build, then the RealtimeSanitizer and
# ThreadSanitizer builds take one core, and the AddressSanitizer and Windows builds the other.
asanThenWindows()
{
    scripts/test-sanitizers.sh asan
    NORDWISP_PRESETS_DIR=$PWD/build-asan/presets/VST3 scripts/test-windows.sh
}

# The arm64 build takes the factory presets and the man page from the main
# build and compares its renders with the main build's, so it follows that build.
mainThenArm64()
{
    buildMain
    NORDWISP_HOST_BUILD=$PWD/build scripts/test-arm64.sh
}

sideBySide mainThenArm64 asanThenWindows scripts/test-rtsan.sh scripts/test-sanitizers.sh\ tsan

# Tests that open windows need a display; a virtual one stands in.
withVirtualDisplay ctest --test-dir build --output-on-failure --parallel "$NORDWISP_JOBS"
