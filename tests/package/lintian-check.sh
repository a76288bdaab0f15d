#!/usr/bin/env bash
# Runs lintian on the package: no error may be left, and every warning must be one that
# docs/packaging.md explains (by its tag name, in backquotes).
#   lintian-check.sh <package.deb> <docs/packaging.md>
set -uo pipefail
deb=$1 explanations=$2

report=$(lintian --fail-on error --tag-display-limit 0 --display-level '>=warning' "$deb" 2>&1)
lintianStatus=$?
report=$(grep -v '^running with root privileges' <<<"$report")

case $lintianStatus in
    0) status=0 ;;
    2) status=1; grep -E '^E: ' <<<"$report"; echo "lintian-check: lintian reports errors" ;;
    *) echo "$report"; echo "lintian-check: lintian failed to run (status $lintianStatus)"; exit 1 ;;
esac

while read -r tag; do
    if ! grep -qF "\`$tag\`" "$explanations"; then
        grep -E "^W: [^ ]+: $tag( |$)" <<<"$report"
        echo "lintian-check: warning $tag is not explained in $(basename "$explanations")"
        status=1
    fi
done < <(sed -nE 's/^W: [^ ]+: ([a-z0-9+.-]+).*/\1/p' <<<"$report" | sort -u)

exit $status
