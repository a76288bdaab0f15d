#!/usr/bin/env bash
# Builds Nordwisp three more times, each in a folder of its own, and registers their runs as tests
# of the main build (labels asan, tsan, fuzz), so that the main ctest run reports them:
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer: the in-process and hosted tests,
#               the hosted ones loading the sanitized bundle;
#   build-tsan  ThreadSanitizer: the shared code and one threaded test;
#   build-fuzz  clang's libFuzzer with ASan and UBSan: processBlock, setStateInformation and
#               nordwisp-render's MIDI file reading.
# Quiet on success; a failed build prints its tail, and its tests then fail in ctest.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/setup.sh clang-14 libclang-rt-14-dev

root=$PWD
# NDEBUG keeps the framework's debug assertions off, as in the shipped module; -O1 is what the
# sanitizers are meant for and compiles the framework in about half the time of -O3.
# clang compiles the sanitized framework far faster than gcc does.
common=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG"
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

asan="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# The bundle is linked with --no-undefined, so the test binaries and the bundle share clang's
# sanitizer runtime as a shared library, found through the rpath.
runtime=$(dirname "$(clang-14 -print-file-name=libclang_rt.asan-x86_64.so)")
asanLink="$asan -shared-libsan -Wl,-rpath,$runtime"
build build-asan "NordwispTests NordwispHostedTests" \
    -DCMAKE_C_FLAGS="$asan" -DCMAKE_CXX_FLAGS="$asan" \
    -DCMAKE_EXE_LINKER_FLAGS="$asanLink" -DCMAKE_SHARED_LINKER_FLAGS="$asanLink" -DCMAKE_MODULE_LINKER_FLAGS="$asanLink"

tsan="-fsanitize=thread -fno-omit-frame-pointer"
build build-tsan NordwispTsanTests -DNORDWISP_BUILD_TESTS=OFF -DNORDWISP_TSAN_TESTS=ON \
    -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" -DCMAKE_EXE_LINKER_FLAGS="$tsan"

fuzz="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
build build-fuzz "NordwispProcessBlockFuzzer NordwispStateFuzzer NordwispMidiFileFuzzer" -DNORDWISP_BUILD_TESTS=OFF -DNORDWISP_FUZZERS=ON \
    -DCMAKE_C_FLAGS="$fuzz" -DCMAKE_CXX_FLAGS="$fuzz" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"

quietly build/sanitizer-configure.log "pointing the main build at the sanitizer builds" \
    cmake -S . -B build -DNORDWISP_SANITIZER_ROOT="$root"
