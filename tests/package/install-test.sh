#!/usr/bin/env bash
# Installs the package the way a user does, but into a throwaway copy of this machine: an overlay
# of / whose changes go to a tmpfs, in a mount namespace of its own, so that the machine's own
# /usr and dpkg database are never written. There it checks dpkg's record of the package, the man
# page, a render with nordwisp-render from /usr/bin against the installed bundle (the folders
# given, the source and build trees, are hidden wherever they are), the factory presets as lv2info
# lists them, then purges the package and checks that nothing of it is left. A Nordwisp package
# the machine already has (another build) is purged from the throwaway root first, and what that
# purge changed is not counted against the package under test. Needs root, or sudo.
#   install-test.sh <package.deb> [folder to hide...]
set -uo pipefail
# Its own listings sort and compare bytewise, whatever the user's locale.
export LC_ALL=C

if [ "${1:-}" != "--inside" ]; then
    # Root comes the way the scripts get it: through sudo, without asking here (scripts/test.sh
    # asks once at its start, and ctest runs this without a terminal to ask on).
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
            exec sudo -n -- bash "$(readlink -f "$0")" "$(readlink -f "$1")" "${@:2}"
        fi
        echo "install-test: needs root for its mount namespace and chroot: run it as root, or as a user who may sudo (scripts/test.sh asks for the password at its start)"
        exit 1
    fi
    deb=$(readlink -f "$1")
    shift
    # The namespace makes its mounts private, which needs / to be a mount point (it is not in a
    # bare chroot: bind-mount the chroot's folder onto itself before entering it).
    if ! mountpoint -q /; then
        echo "install-test: / is not a mount point, so this test's mounts could not be kept private"
        exit 1
    fi
    hidden=()
    for folder in "$@"; do
        hidden+=("$(readlink -f "$folder")")
    done
    scratch=$(mktemp -d /tmp/nordwisp-install-test.XXXXXX)
    unshare --mount --propagation private -- bash "$0" --inside "$deb" "$scratch" "${hidden[@]}"
    status=$?
    rm -rf "$scratch"
    exit $status
fi

deb=$2 scratch=$3
shift 3
problems=0
fail()
{
    echo "install-test: $*"
    problems=$((problems + 1))
}

mount -t tmpfs nordwisp-install-test "$scratch" || exit 1
mkdir "$scratch/upper" "$scratch/work" "$scratch/root"
root=$scratch/root
mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/upper,workdir=$scratch/work" "$root" || exit 1
mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && mount -t tmpfs tmpfs "$root/tmp" || exit 1
# With the source and build trees out of sight, a render can only succeed with what the package
# installed. Outer folders first: a tree inside one already hidden is gone with it, and one on a
# file system of its own is not in the overlay at all.
while IFS= read -r folder; do
    [ -n "$folder" ] && [ -d "$root$folder" ] || continue
    mount -t tmpfs tmpfs "$root$folder" || exit 1
done < <(printf '%s\n' "$@" | awk '{ print length($0) "\t" $0 }' | sort -n | cut -f2-)
for folder in "$@"; do
    [ -n "$(ls -A "$root$folder" 2>/dev/null)" ] && fail "$folder is still visible in the throwaway root"
done
cp "$deb" "$root/tmp/nordwisp.deb"

inRoot()
{
    chroot "$root" env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin HOME=/tmp LC_ALL=C.UTF-8 "$@"
}

# Entries of the overlay's upper layer: what the throwaway root changed, apart from dpkg's own
# records and caches that any install and removal rewrite.
changes()
{
    (cd "$scratch/upper" && find . -mindepth 1 \
        \( -path ./var/lib/dpkg -o -path ./var/log -o -path ./var/cache/man -o -path ./var/cache/debconf \
           -o -path ./var/cache/ldconfig -o -path ./etc/ld.so.cache \) -prune -o -print) | sed 's|^\.||' | sort
}

# A Nordwisp the machine has installed (another build, an older version) goes first, inside the
# throwaway root only; what that changed is the starting point the last check compares with.
if inRoot dpkg-query -W -f='${Status}' nordwisp 2>/dev/null | grep -q 'install ok installed'; then
    if ! inRoot dpkg --purge nordwisp >"$scratch/dpkg-purge-installed.log" 2>&1; then
        cat "$scratch/dpkg-purge-installed.log"
        fail "could not purge the installed nordwisp from the throwaway root"
        exit 1
    fi
fi
changes >"$scratch/changes-before"

# What the machine itself holds at each path the package installs, to show it untouched.
machineState()
{
    if [ -e "$1" ]; then md5sum <"$1"; else echo absent; fi
}
declare -A machineBefore
for path in /usr/bin/nordwisp-render /usr/lib/vst3/Nordwisp.vst3/Contents/x86_64-linux/Nordwisp.so \
            /usr/share/man/man1/nordwisp-render.1.gz /usr/share/doc/nordwisp/copyright \
            /usr/share/doc/nordwisp/changelog.gz; do
    machineBefore[$path]=$(machineState "$path")
done

if ! inRoot dpkg -i /tmp/nordwisp.deb >"$scratch/dpkg-install.log" 2>&1; then
    cat "$scratch/dpkg-install.log"
    fail "dpkg -i failed"
    exit 1
fi

if [ "$(inRoot dpkg-query -W -f='${Status}' nordwisp)" != "install ok installed" ]; then
    fail "dpkg does not record nordwisp as installed"
fi

listed=$(inRoot dpkg -L nordwisp)
for path in /usr/bin/nordwisp-render /usr/lib/vst3/Nordwisp.vst3/Contents/x86_64-linux/Nordwisp.so \
            /usr/share/man/man1/nordwisp-render.1.gz /usr/share/doc/nordwisp/copyright \
            /usr/share/doc/nordwisp/changelog.gz; do
    grep -qxF "$path" <<<"$listed" || fail "dpkg -L does not list $path"
    [ -f "$root$path" ] || fail "$path is not installed"
    # The machine itself is untouched: what it holds there (nothing, or its own package's file)
    # is what it held before.
    [ "$(machineState "$path")" = "${machineBefore[$path]}" ] || fail "$path changed outside the throwaway root"
    [ -e "$scratch/upper$path" ] || fail "$path did not go into the throwaway layer"
done
contents=$(dpkg-deb -c "$deb")
if grep -q ' \./usr/lib/lv2/Nordwisp\.lv2/' <<<"$contents"; then
    grep -qxF /usr/lib/lv2/Nordwisp.lv2/manifest.ttl <<<"$listed" || fail "dpkg -L does not list the LV2 manifest"
    # An LV2 host of the installed system finds the factory presets by name: the same names as
    # the installed .vstpreset files.
    vst3Names=$(cd "$root/usr/share/vst3/presets/Brelmor/Nordwisp" 2>/dev/null && ls -- *.vstpreset | sed 's/\.vstpreset$//' | sort)
    [ -n "$vst3Names" ] || fail "no .vstpreset in /usr/share/vst3/presets/Brelmor/Nordwisp"
    lv2Names=$(inRoot lv2info urn:brelmor:nordwisp 2>/dev/null | awk '/^\tPresets:/ { on = 1; sub (/^\tPresets: */, ""); if ($0 != "") print; next }
                                                             on && /^\t +[^ ]/ { sub (/^\t +/, ""); print; next } { on = 0 }' | sort)
    [ "$lv2Names" = "$vst3Names" ] || fail "lv2info lists the presets"$'\n'"$lv2Names"$'\n'"where the VST3 presets are"$'\n'"$vst3Names"
fi

[ "$(inRoot man -w nordwisp-render)" = /usr/share/man/man1/nordwisp-render.1.gz ] || fail "man -w nordwisp-render does not find the page"
inRoot man -P cat nordwisp-render 2>/dev/null | grep -qE 'nordwisp-render +- +play +a +MIDI +file' || fail "man nordwisp-render does not show the page"

# A render by the installed program, found on the PATH, with its default bundle.
render=$(inRoot sh -c 'cd /tmp && nordwisp-render --bars 3 --set n_notes=3 --seed 7' 2>&1)
renderStatus=$?
[ $renderStatus -eq 0 ] || fail "nordwisp-render failed with status $renderStatus: $render"
grep -q '^Wrote /tmp/demo.nordwisp.mid$' <<<"$render" || fail "nordwisp-render did not write /tmp/demo.nordwisp.mid: $render"
grep -qE '^  bar 2  ([A-G]#?-?[0-9] ?){3}$' <<<"$render" || fail "nordwisp-render listed no three-note chord in bar 2: $render"
[ -s "$root/tmp/demo.nordwisp.mid" ] || fail "the rendered MIDI file is missing"

# Without the installed bundle the same command must fail on it: the default is that bundle.
mv "$root/usr/lib/vst3/Nordwisp.vst3" "$root/tmp/Nordwisp.vst3.away"
missing=$(inRoot sh -c 'cd /tmp && nordwisp-render --bars 1 --output /tmp/other.mid' 2>&1)
grep -qF 'not a loadable VST3 bundle: /usr/lib/vst3/Nordwisp.vst3' <<<"$missing" \
    || fail "without the installed bundle nordwisp-render said: $missing"
mv "$root/tmp/Nordwisp.vst3.away" "$root/usr/lib/vst3/Nordwisp.vst3"

if ! inRoot dpkg --purge nordwisp >"$scratch/dpkg-purge.log" 2>&1; then
    cat "$scratch/dpkg-purge.log"
    fail "dpkg --purge failed"
fi
inRoot dpkg-query -W -f='${Status}' nordwisp >/dev/null 2>&1 && fail "dpkg still knows nordwisp after the purge"

# Left behind: any file, link or folder the root did not have before; taken away: any whiteout.
while read -r path; do
    entry=$scratch/upper$path
    if [ -c "$entry" ] && [ "$(stat -c '%t:%T' "$entry")" = "0:0" ]; then
        fail "removed from the system: $path"
    elif [ -d "$entry" ] && [ ! -L "$entry" ]; then
        [ -d "$path" ] || fail "folder left behind: $path"
    else
        fail "file left behind: $path"
    fi
done < <(changes | comm -23 - "$scratch/changes-before")

if [ $problems -eq 0 ]; then
    echo "install-test: installed, rendered with /usr/bin/nordwisp-render and purged without a trace"
fi
[ $problems -eq 0 ]
