#!/usr/bin/env bash
# Runs a Windows program under wine in a prefix of the build tree:
#   run-under-wine.sh <prefix folder> <program.exe> [arguments...]
# The prefix is made on first use (without the Mono and Gecko installers, which nothing here
# needs) with windows that wine places itself; the program's exit code is this script's.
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

# Under a bare X server there is no window manager, and wine waits two seconds for one each time
# it hides a window that it lets the manager handle; the tests open and close the plug-in's window
# dozens of times. Windows that wine places itself are hidden at once.
if ! grep -qs '^"Managed"="N"' "$WINEPREFIX/user.reg"; then
    if ! wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$WINEPREFIX.log" 2>&1; then
        cat "$WINEPREFIX.log" >&2
        echo "run-under-wine: could not configure the wine prefix $WINEPREFIX" >&2
        exit 1
    fi
    wineserver --wait
fi

wine "$@"
status=$?
# The program's windows and the wine server go away before the next test starts.
wineserver --wait
exit $status
