#!/usr/bin/env bash
# Runs a check that must fail, and fails unless it does and says each of the given messages:
#   expect-failure.sh <message>... -- <command> [arguments...]
set -uo pipefail
messages=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    messages+=("$1")
    shift
done
shift

output=$("$@" 2>&1)
status=$?
if [ $status -eq 0 ]; then
    echo "$output"
    echo "expect-failure: the check passed"
    exit 1
fi
missing=0
for message in "${messages[@]}"; do
    if ! grep -qF -- "$message" <<<"$output"; then
        echo "expect-failure: the check did not say: $message"
        missing=1
    fi
done
[ $missing -eq 0 ] || echo "$output"
exit $missing
