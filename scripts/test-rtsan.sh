#!/usr/bin/env bash
# The in-process processing tests (the files tests/CMakeLists.txt lists) built with clang's
# RealtimeSanitizer, in build-rtsan/ (preset rtsan): an allocation, lock or system call inside
# processBlock fails the run with the sanitizer's report. Installs its compiler on first use;
# prints nothing when everything passes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/setup.sh clang-22 libclang-rt-22-dev

build=build-rtsan
mkdir -p "$build"
log=$build/test-rtsan.log

quietly "$log" "configuring" cmake --preset rtsan
quietly "$log" "building" buildPreset rtsan

# The first report stops the run; it names its frames when a symbolizer is at hand.
export RTSAN_OPTIONS=halt_on_error=1
symbolizer=$(command -v llvm-symbolizer-22 || command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then
    RTSAN_OPTIONS="$RTSAN_OPTIONS:external_symbolizer_path=$(readlink -f "$symbolizer")"
fi

quietlyRun "$log" "the RealtimeSanitizer run" ctest --preset rtsan
