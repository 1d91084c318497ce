#!/usr/bin/env bash
# Test beds started in the same moment each get a display served by their own Xvfb: six callers race
# for the numbers, and every one must end up with a number of its own whose lock names its server.
set -uo pipefail
script=$1
out=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$out"
}
trap cleanup EXIT
for i in 1 2 3 4 5 6; do
    bash -c '
        source "$1"
        trap "[ -n \"\$xvfb_pid\" ] && kill \$xvfb_pid 2>/dev/null; wait" EXIT
        start_display || exit 1
        lock=$(tr -d " \n" < /tmp/.X${display#:}-lock)
        echo "$display $xvfb_pid $lock" > "$2/$3"
        # Held until every caller has chosen, as a test bed holds its display.
        for _ in $(seq 1 200); do [ "$(ls "$2" | wc -l)" -ge 6 ] && break; sleep 0.1; done
        sleep 1
    ' _ "$script" "$out" "$i" &
    pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
pids=()
[ $status = 0 ] || { echo "a caller found no display"; exit 1; }
cat "$out"/*
[ "$(cat "$out"/* | awk '{print $1}' | sort -u | wc -l)" = 6 ] || { echo "two callers took the same display"; exit 1; }
awk '$2 != $3 { bad = 1 } END { exit bad }' "$out"/* || { echo "a display is served by another caller's server"; exit 1; }
echo "six displays, each its own server's"
