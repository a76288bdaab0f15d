#!/usr/bin/env bash
# Cross-builds the Windows module with its checks (scripts/build-windows.sh --with-tests) and runs
# them: the module's exports, imports and version resource read from the file, the zip, and the
# hosted tests as a Windows program under wine against the Windows module. Prints one line when
# all pass, the failing tests' output otherwise.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

scripts/build-windows.sh --with-tests >/dev/null

log=build-windows/ctest.log
# The hosted tests open the editor, which needs a display; a virtual one stands in.
if withVirtualDisplay ctest --test-dir build-windows/module/tests/windows --output-on-failure >"$log" 2>&1; then
    echo "windows: $(grep -E 'tests passed' "$log")"
else
    grep -vE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log" | tail -n 60
    echo "windows: tests failed (full log: $log)"
    exit 1
fi
