#!/usr/bin/env bash
# The in-process processing tests built with clang 22's RealtimeSanitizer, in build-rtsan/: an
# allocation, lock or system call inside processBlock fails the run with the sanitizer's report.
# Installs its compiler on first use; prints nothing when everything passes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/setup.sh clang-22 libclang-rt-22-dev

build=build-rtsan
flags="-fsanitize=realtime"
mkdir -p "$build"
log=$build/test-rtsan.log

quietly "$log" "configuring" configureBuild "$build" -DNORDWISP_BUILD_TESTS=ON "${sanitizerBuildType[@]}" \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags"

quietly "$log" "building" buildTargets "$build" NordwispTests

# The first report stops the run; it names its frames when a symbolizer is at hand.
export RTSAN_OPTIONS=halt_on_error=1
symbolizer=$(command -v llvm-symbolizer-22 || command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then
    RTSAN_OPTIONS="$RTSAN_OPTIONS:external_symbolizer_path=$(readlink -f "$symbolizer")"
fi

quietlyRun "$log" "the RealtimeSanitizer run" ctest --test-dir "$build" -L rtsan --output-on-failure
