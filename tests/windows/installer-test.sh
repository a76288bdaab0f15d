#!/usr/bin/env bash
# The Windows installer as a user runs it, silently, under wine, in the prefix where the hosted
# tests run:
#   installer-test.sh install <prefix> <setup.exe> <bundle folder> <version> <hosted tests.exe> <LICENSE> <presets folder>
#   installer-test.sh uninstall <prefix>
# install: runs setup.exe /S and checks that the bundle in the common VST3 folder is the build's,
# byte for byte, and so are the factory presets in C:\ProgramData\VST3 Presets\Brelmor\Nordwisp,
# that the uninstaller and the licence are there, that Add/Remove Programs lists
# Nordwisp in the 64-bit registry with publisher and version, and that the hosted tests take the
# module's path from NORDWISP_VST3_BUNDLE (they then run against the installed module).
# uninstall: runs the registered uninstaller silently and checks that every file and folder the
# installer made is gone (the program folders are as before the install) and so is the registry key.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
step=$1 prefix=$2
runner=$here/run-under-wine.sh
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Nordwisp'
programs=$prefix/drive_c/Program\ Files
bundle=$programs/Common\ Files/VST3/Nordwisp.vst3
uninstaller=$programs/Nordwisp/Uninstall.exe
presets=$prefix/drive_c/ProgramData/VST3\ Presets/Brelmor/Nordwisp
before=$prefix.before-nordwisp-install
problems=0
fail()
{
    echo "installer-test: $*"
    problems=$((problems + 1))
}

# The folders an installer writes to, as a sorted list of entries.
programFolders()
{
    (cd "$prefix/drive_c" && find "Program Files" "Program Files (x86)" ProgramData -mindepth 1 2>/dev/null | sort)
}

# The key's values as NAME=VALUE lines, from the 64-bit or 32-bit view; fails if there is no key.
registryValues()
{
    local output
    output=$(WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all wine reg query "$key" "/reg:$1" 2>/dev/null) || return 1
    tr -d '\r' <<<"$output" | sed -nE 's/^    ([A-Za-z]+)    REG_[A-Z_]+    (.*)$/\1=\2/p'
}

case $step in
install)
    setup=$3 built=$4 version=$5 hostedTests=$6 licence=$7 builtPresets=$8

    # Makes the prefix if this is its first use; a bundle left by an aborted run goes first.
    "$runner" "$prefix" cmd /c exit 0 || exit 1
    if [ -f "$uninstaller" ]; then
        "$runner" "$prefix" 'C:\Program Files\Nordwisp\Uninstall.exe' /S
    fi
    programFolders >"$before"

    "$runner" "$prefix" "Z:$setup" /S || fail "setup /S exited with status $?"

    if [ -d "$bundle" ]; then
        diff -r "$built" "$bundle" >/dev/null || fail "the installed bundle differs from the build's: $(diff -rq "$built" "$bundle")"
    else
        fail "no bundle in C:\\Program Files\\Common Files\\VST3"
    fi
    if [ -d "$presets" ]; then
        diff -r "$builtPresets" "$presets" >/dev/null || fail "the installed presets differ from the build's: $(diff -rq "$builtPresets" "$presets")"
    else
        fail "no presets in C:\\ProgramData\\VST3 Presets\\Brelmor\\Nordwisp"
    fi
    [ -f "$uninstaller" ] || fail "no uninstaller at C:\\Program Files\\Nordwisp\\Uninstall.exe"
    cmp -s "$licence" "$programs/Nordwisp/LICENSE.txt" || fail "C:\\Program Files\\Nordwisp\\LICENSE.txt is not the project's LICENSE"

    values=$(registryValues 64) || fail "no key $key in the 64-bit registry"
    for expected in "DisplayName=Nordwisp" "DisplayVersion=$version" "Publisher=Brelmor" \
                    'UninstallString="C:\Program Files\Nordwisp\Uninstall.exe"' \
                    'QuietUninstallString="C:\Program Files\Nordwisp\Uninstall.exe" /S' \
                    'InstallLocation=C:\Program Files\Common Files\VST3\Nordwisp.vst3'; do
        grep -qxF "$expected" <<<"$values" || fail "the uninstall key lacks $expected (it has: $(tr '\n' ' ' <<<"$values"))"
    done
    registryValues 32 >/dev/null && fail "the uninstall key is in the 32-bit registry (WOW6432Node)"

    # The hosted tests must take the path from the environment: pointed at nothing, they fail on it.
    elsewhere=$(NORDWISP_VST3_BUNDLE='C:\nowhere\Nordwisp.vst3' "$runner" "$prefix" "Z:$hostedTests" \
                    --gtest_filter=HostedWindowsSmoke.ReportsItsIdentity 2>&1)
    grep -qF 'could not load C:\nowhere\Nordwisp.vst3' <<<"$elsewhere" || fail "the hosted tests ignore NORDWISP_VST3_BUNDLE"
    ;;
uninstall)
    # What Add/Remove Programs runs for a silent removal: the key's QuietUninstallString.
    quiet=$(registryValues 64 | sed -n 's/^QuietUninstallString="\(.*\)" \/S$/\1/p')
    if [ -z "$quiet" ]; then
        fail "no QuietUninstallString to run"
    else
        "$runner" "$prefix" "$quiet" /S || fail "$quiet /S exited with status $?"
    fi
    [ -e "$bundle" ] && fail "the bundle is still in the VST3 folder"
    [ -e "$uninstaller" ] && fail "the uninstaller is still there"
    [ -e "$presets" ] && fail "the presets are still in C:\\ProgramData\\VST3 Presets\\Brelmor\\Nordwisp"
    registryValues 64 >/dev/null && fail "the uninstall key is still in the registry"
    if [ -f "$before" ]; then
        left=$(diff "$before" <(programFolders) | sed -n 's/^> /left behind: /p; s/^< /taken away: /p')
        [ -n "$left" ] && fail "the program folders differ from before the install:"$'\n'"$left"
        rm -f "$before"
    else
        fail "no record of the program folders from before the install"
    fi
    ;;
*)
    echo "usage: installer-test.sh install|uninstall <prefix> ..." >&2
    exit 2
    ;;
esac

[ $problems -eq 0 ] && echo "installer-test: $step checked"
[ $problems -eq 0 ]
