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

scripts/setup.sh clang-22 libclang-rt-22-dev

root=$PWD

# Configures and builds one preset (asan, tsan: CMakePresets.json says what each holds).
build () # preset
{
    local folder=build-$1
    local log=$folder/hardening-build.log
    mkdir -p "$folder"

    # A failed build does not stop the others; its tests then fail in ctest.
    if ! { cmake --preset "$1" && buildPreset "$1"; } >"$log" 2>&1; then
        showErrors "$log"
        echo "$scriptName: $folder failed to build (full log: $log)" >&2
    fi
}

configurations=("$@")
[ ${#configurations[@]} -gt 0 ] || configurations=(asan tsan)
for configuration in "${configurations[@]}"; do
    case $configuration in
        asan|tsan) build "$configuration" ;;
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
