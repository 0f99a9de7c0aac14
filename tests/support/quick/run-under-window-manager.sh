#!/bin/sh
# Runs a command on a private X server with a window manager: on a desktop it is the
# window manager that holds windows to their minimum size, and bare Xvfb has none.
set -eu

exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    openbox --sm-disable >/dev/null 2>&1 &
    manager=$!
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "the window manager did not start" >&2
            kill "$manager"
            exit 1
        fi
        sleep 0.1
    done
    status=0
    "$@" || status=$?
    kill "$manager"
    exit "$status"
' sh "$@"
