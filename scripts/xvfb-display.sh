#!/usr/bin/env bash
# Sourced: start_display starts an Xvfb of our own on the first free number from 91 to 140 and sets
# $display (":N") and $xvfb_pid; it returns 1 when none could be started. Several callers may start
# at the same moment: a number is ours only when the lock file names our own server.
start_display() {
    display=
    xvfb_pid=
    local n
    for n in $(seq 91 140); do
        [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
        Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 9>&- &
        xvfb_pid=$!
        for _ in $(seq 1 100); do
            [ -e /tmp/.X11-unix/X$n ] && [ -s /tmp/.X$n-lock ] && break
            kill -0 $xvfb_pid 2>/dev/null || break
            sleep 0.1
        done
        # A socket and a running server of ours are not enough: another caller's server may hold the
        # number while ours is still starting (and about to give up).
        if [ -e /tmp/.X11-unix/X$n ] && kill -0 $xvfb_pid 2>/dev/null \
            && [ "$(tr -d ' \n' < /tmp/.X$n-lock 2>/dev/null)" = "$xvfb_pid" ]; then
            display=:$n
            return 0
        fi
        kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; xvfb_pid=
    done
    return 1
}
