#!/usr/bin/env bash
# Builds the benchmarks in build-bench/ (Release) and runs them: processBlock in process against a
# pass-through, the hosted bundle against a do-nothing plug-in, instance creation and the editor.
# Arguments go to both programs (Google Benchmark options, e.g. --benchmark_filter=openEditor).
# NORDWISP_JOBS limits the build's parallel jobs (default: all cores).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/setup.sh

mkdir -p build-bench
quietly build-bench/bench-build.log "configuring" cmake --preset bench
quietly build-bench/bench-build.log "building" buildPreset bench

# The editor and the hosted instances want a display; a virtual one stands in where there is none.
display=()
[ -z "${DISPLAY:-}" ] && display=(withVirtualDisplay)

# Repetitions interleaved in random order, reported as medians: on a shared machine load drifts,
# and interleaving spreads the drift over both sides of every ratio.
options=(--benchmark_repetitions=10 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true)
"${display[@]}" build-bench/tests/bench/NordwispProcessBench "${options[@]}" "$@"
"${display[@]}" build-bench/tests/bench/NordwispHostedBench "${options[@]}" "$@"
