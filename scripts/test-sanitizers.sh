#!/usr/bin/env bash
# Builds Nordwisp twice more, each in a folder of its own, and registers their runs as tests of
# the main build (labels asan, tsan, fuzz), so that the main ctest run reports them:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer, with libFuzzer's coverage: the
#               in-process and hosted tests, the hosted ones loading the sanitized bundle, and the
#               fuzzers of processBlock, setStateInformation and nordwisp-render's MIDI file
#               reading, all on one compiled framework;
#   build-tsan  ThreadSanitizer: the shared code and one threaded test.
# Quiet on success; a failed build prints its tail, and its tests then fail in ctest.
#   test-sanitizers.sh [asan|tsan]...   (both when none is named)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/setup.sh clang-14 libclang-rt-14-dev

root=$PWD
# clang compiles the sanitized framework far faster than gcc does; the build type is lib.sh's
# sanitizerBuildType (-O1, NDEBUG).
common=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${sanitizerBuildType[@]}"
        -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST)

build () # folder, targets, cmake arguments...
{
    local folder=$1 targets=$2
    shift 2
    local log=$folder/hardening-build.log
    mkdir -p "$folder"

    # A failed build does not stop the others; its tests then fail in ctest.
    if ! { configureBuild "$folder" "${common[@]}" "$@" && buildTargets "$folder" $targets; } >"$log" 2>&1; then
        showErrors "$log"
        echo "$scriptName: $folder failed to build (full log: $log)" >&2
    fi
}

# The fuzzers' coverage instrumentation (fuzzer-no-link) is compiled into everything; the test
# programs, linked without libFuzzer, get the sanitizer runtime's empty coverage hooks.
asan="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# The bundle is linked with --no-undefined, so the test binaries and the bundle share clang's
# sanitizer runtime as a shared library, found through the rpath.
runtime=$(dirname "$(clang-14 -print-file-name=libclang_rt.asan-x86_64.so)")
asanLink="-fsanitize=address,undefined -fno-sanitize-recover=all -shared-libsan -Wl,-rpath,$runtime"
tsan="-fsanitize=thread -fno-omit-frame-pointer"

configurations=("$@")
[ ${#configurations[@]} -gt 0 ] || configurations=(asan tsan)
for configuration in "${configurations[@]}"; do
    case $configuration in
        asan)
            build build-asan "NordwispTests NordwispHostedTests NordwispProcessBlockFuzzer NordwispStateFuzzer NordwispMidiFileFuzzer" \
                -DNORDWISP_FUZZERS=ON \
                -DCMAKE_C_FLAGS="$asan" -DCMAKE_CXX_FLAGS="$asan" \
                -DCMAKE_EXE_LINKER_FLAGS="$asanLink" -DCMAKE_SHARED_LINKER_FLAGS="$asanLink" -DCMAKE_MODULE_LINKER_FLAGS="$asanLink"
            ;;
        tsan)
            build build-tsan NordwispTsanTests -DNORDWISP_BUILD_TESTS=OFF -DNORDWISP_TSAN_TESTS=ON \
                -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS="$tsan"
            ;;
        *)
            echo "usage: scripts/test-sanitizers.sh [asan|tsan]..." >&2
            exit 2
            ;;
    esac
done

# The main build runs them as its tests; scripts/test.sh configures it so from the start.
if ! grep -qxF "NORDWISP_SANITIZER_ROOT:PATH=$root" build/CMakeCache.txt 2>/dev/null; then
    mkdir -p build
    quietly build/sanitizer-configure.log "pointing the main build at the sanitizer builds" \
        cmake -S . -B build -DNORDWISP_SANITIZER_ROOT="$root"
fi
