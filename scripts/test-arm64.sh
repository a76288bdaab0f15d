#!/usr/bin/env bash
# Cross-builds the arm64 build with its tests (scripts/build-arm64.sh --with-tests) and runs them
# under qemu-user: the in-process and hosted tests on the aarch64 bundles, the LV2 bundle's checks
# (lv2_validate), the binaries' machine, the package's contents and lintian, and renders of the
# aarch64 nordwisp-render against the build machine's. Prints one line when all pass, the failing
# tests' output otherwise. NORDWISP_HOST_BUILD as for scripts/build-arm64.sh.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/build-arm64.sh --with-tests >/dev/null

log=build-arm64/ctest.log
# The hosted tests open the editor, which needs a display; a virtual one stands in.
if withVirtualDisplay ctest --test-dir build-arm64/module --output-on-failure --parallel "$NORDWISP_JOBS" >"$log" 2>&1; then
    echo "arm64: $(grep -E 'tests passed' "$log")"
else
    grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log" | tail -n 60
    echo "arm64: tests failed (full log: $log)"
    exit 1
fi
