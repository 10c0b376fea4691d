#!/bin/sh
# Runs one test program in a fresh, private HOME and XDG tree. Every process
# the program starts ends with it, however it ends (see testreaper.c); only
# then does its tree go.
# usage: run-test.sh [--gl] PROGRAM [ARGS...]
# (This file is the template: CMake writes the runner with the reaper's path
# into the build tree.)
set -u
reaper="@TALMIRE_TEST_REAPER@"
gl=0
if [ "${1:-}" = "--gl" ]; then
    gl=1
    shift
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/talmire-test.XXXXXX") || exit 1
xauth_dir=""
trap 'rm -rf "$tmp" "$xauth_dir"' EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime" "$tmp/tmp"
chmod 700 "$tmp/runtime"

export HOME="$tmp/home"
export XDG_CONFIG_HOME="$tmp/config"
export XDG_DATA_HOME="$tmp/data"
export XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/runtime"
export TMPDIR="$tmp/tmp"
export QT_FONT_DPI=96
export LANG="${TALMIRE_TEST_LANG:-C.UTF-8}"
# In a sanitized build Qt's platform plugins leave their screens behind at
# exit, which the leak check would report for every test; memory errors are
# still caught. Setting ASAN_OPTIONS yourself replaces this default.
# new_delete_type_mismatch: the system log4cxx frees its rolling policy through
# the wrong type when an appender goes away (inside the library); every program
# that ends its logging would stop there.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:new_delete_type_mismatch=0}"
# No session bus, and none started on demand: with the address unset, the
# D-Bus library forks a launcher from whichever program (Qt's tray icon and
# network code ask for the bus) on an X display. In a sanitized build that
# fork can hang for good (the child needs the sanitizer's allocator lock that
# another thread held at the fork), and with it the program's D-Bus thread.
# An address where nothing listens fails at once, as having no bus should.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/runtime/no-session-bus"

if [ "$gl" = 1 ]; then
    export QT_QPA_PLATFORM=xcb
    export LIBGL_ALWAYS_SOFTWARE=1
    # xvfb-run hands its authority file's path to Xvfb unquoted: in a TMPDIR
    # with a space the path splits and no display starts. The file lives in
    # /tmp, where Xvfb keeps its locks and sockets anyway, in a folder of ours
    # (mktemp's letters split nowhere) that the trap above removes also when
    # xvfb-run is killed before its own clean-up.
    xauth_dir=$(mktemp -d /tmp/talmire-xauth.XXXXXX) || exit 1
    : > "$xauth_dir/Xauthority"
    # Start from a per-process display number so parallel runs rarely probe the same one.
    # The reaper inside: what the program left ends while its display is
    # still there, as it would on a desktop.
    xvfb-run -a -n $((100 + $$ % 5000)) -f "$xauth_dir/Xauthority" \
        -s "-screen 0 1280x1024x24" "$reaper" "$@"
    rc=$?
else
    export QT_QPA_PLATFORM=offscreen
    "$reaper" "$@"
    rc=$?
fi
exit $rc
