#!/usr/bin/env bash
# Runs a Windows program under wine in a prefix of the build tree:
#   run-under-wine.sh <prefix folder> <program.exe> [arguments...]
# The prefix is made on first use (without the Mono and Gecko installers, which nothing here
# needs); the program's exit code is this script's.
set -uo pipefail
export WINEPREFIX=$1
shift
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    if ! wineboot --init >"$WINEPREFIX.log" 2>&1; then
        cat "$WINEPREFIX.log" >&2
        echo "run-under-wine: could not create the wine prefix $WINEPREFIX" >&2
        exit 1
    fi
    wineserver --wait
fi

wine "$@"
status=$?
# The program's windows and the wine server go away before the next test starts.
wineserver --wait
exit $status
