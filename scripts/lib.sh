# shellcheck shell=bash
# Sourced by the scripts in this folder: the settings and helpers they share. Leaves the working
# folder at the repository's root.
#
# NORDWISP_JOBS                 parallel build jobs (default: all cores)
# NORDWISP_WARNINGS_AS_ERRORS   ON makes a compiler warning in our own code an error (the test
#                               command turns it on for every build it makes)

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

export NORDWISP_JOBS=${NORDWISP_JOBS:-$(nproc)}
export NORDWISP_WARNINGS_AS_ERRORS=${NORDWISP_WARNINGS_AS_ERRORS:-OFF}

# The name messages start with: "test-rtsan" for scripts/test-rtsan.sh.
scriptName=$(basename "$0" .sh)

# Root's commands run as they are, anyone else's through sudo.
asRoot()
{
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "$scriptName: need root (or sudo) for: $*" >&2
        return 1
    fi
}

# apt-get as root, waiting for the package system's lock where another apt or dpkg holds it
# (an update or an unattended upgrade running beside the scripts) instead of failing at once.
aptGet()
{
    asRoot env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 "$@"
}

# Runs a command under a virtual display (the editor and hosted instances open windows). The
# server does not reset when its last client leaves: a test program that connects while it resets
# has its connection closed and dies of SIGPIPE on its first request (seen in the arm64 build's
# runs under qemu-user, where programs start slowly enough to fall into that gap).
withVirtualDisplay()
{
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
}

# The configurations are the presets of CMakePresets.json (cmake --preset <name>, with the warnings
# setting from NORDWISP_WARNINGS_AS_ERRORS); a build preset of the same name builds what the
# scripts build. buildPreset <preset> [targets...] builds those targets instead.
buildPreset()
{
    local preset=$1
    shift
    if [ $# -gt 0 ]; then
        cmake --build --preset "$preset" --parallel "$NORDWISP_JOBS" --target "$@"
    else
        cmake --build --preset "$preset" --parallel "$NORDWISP_JOBS"
    fi
}

# Runs independent steps side by side: sideBySide <step>... (each a function or a command line,
# split at spaces). NORDWISP_JOBS is shared out, never exceeded: two steps at a time below 12 jobs
# (one job each on 2 cores, so that one step's configuring, linking and single-threaded test runs
# leave the other core to the other step's compiling), three from 12 jobs on. Each step gets an
# equal share of the jobs and the next waiting step starts when one ends, in the order given
# (the longest first is best). Returns once all have ended; fails if any failed.
sideBySide()
{
    local slots=2
    [ "$NORDWISP_JOBS" -ge 12 ] && slots=3
    [ "$NORDWISP_JOBS" -ge 2 ] || slots=1
    [ "$slots" -le $# ] || slots=$#
    local jobs=$((NORDWISP_JOBS / slots)) running=0 failed=0 step
    for step in "$@"; do
        if [ "$running" -ge "$slots" ]; then
            wait -n || failed=1
            running=$((running - 1))
        fi
        # shellcheck disable=SC2086 # a command line's words
        (NORDWISP_JOBS=$jobs && $step) &
        running=$((running + 1))
    done
    while [ "$running" -gt 0 ]; do
        wait -n || failed=1
        running=$((running - 1))
    done
    return "$failed"
}

# Prints why a build or a run went wrong: the compiler's and linker's errors and ninja's failed
# steps where there are any, the log's tail otherwise.
showErrors()
{
    local log=$1
    if ! grep -E '(fatal )?error:|^FAILED:|undefined reference|CMake Error|No rule to make target' "$log" | head -n 60 >&2; then
        tail -n 60 "$log" >&2
    fi
}

# Runs a command quietly with its output in a log: quietly <log> <what> <command...>. On failure
# prints the errors (see showErrors) and what failed, and exits.
quietly()
{
    local log=$1 what=$2
    shift 2
    if ! "$@" >"$log" 2>&1; then
        showErrors "$log"
        echo "$scriptName: $what failed (full log: $log)" >&2
        exit 1
    fi
}

# The same for a test run, whose report (a failed assertion, a sanitizer's stack) is at the end:
# on failure prints the log's last lines.
quietlyRun()
{
    local log=$1 what=$2
    shift 2
    if ! "$@" >"$log" 2>&1; then
        tail -n 80 "$log" >&2
        echo "$scriptName: $what failed (full log: $log)" >&2
        exit 1
    fi
}
