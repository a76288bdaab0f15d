#!/usr/bin/env bash
# Builds Nordwisp and runs every test. On a fresh Debian machine it installs what it needs first.
# Every build it makes treats a compiler warning in our own code as an error. Quiet while all goes
# well: a failed build prints its errors, a failed test its output.
set -euo pipefail
export NORDWISP_WARNINGS_AS_ERRORS=ON
source "$(dirname "$0")/lib.sh"

scripts/setup.sh

mkdir -p build
log=build/test-build.log
quietly "$log" "configuring" configureBuild build -DNORDWISP_BUILD_TESTS=ON -DNORDWISP_COPY_PLUGIN=OFF \
    -DNORDWISP_BUILD_PACKAGE=ON
quietly "$log" "building" buildTargets build

scripts/test-windows.sh
scripts/test-rtsan.sh
scripts/test-sanitizers.sh

# Tests that open windows need a display; a virtual one stands in.
withVirtualDisplay ctest --test-dir build --output-on-failure --parallel "$NORDWISP_JOBS"
