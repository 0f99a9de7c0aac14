#!/bin/sh
# Runs a command on a private X server with a window manager: on a desktop it is the
# window manager that holds windows to their minimum size, and bare Xvfb has none.
set -eu

exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    log=$(mktemp)
    # A window manager that ends while it starts (seen on a loaded machine) is started again;
    # its own words are shown if it never comes up.
    attempt=0
    until [ "$attempt" -ge 3 ]; do
        attempt=$((attempt + 1))
        openbox --sm-disable >"$log" 2>&1 &
        manager=$!
        tries=0
        while kill -0 "$manager" 2>/dev/null && [ "$tries" -le 100 ]; do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
                break 2
            fi
            tries=$((tries + 1))
            sleep 0.1
        done
        kill "$manager" 2>/dev/null || true
        manager=
    done
    if [ -z "$manager" ]; then
        echo "the window manager did not start:" >&2
        cat "$log" >&2
        rm -f "$log"
        exit 1
    fi
    rm -f "$log"
    status=0
    "$@" || status=$?
    kill "$manager"
    exit "$status"
' sh "$@"
