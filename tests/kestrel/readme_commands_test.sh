#!/usr/bin/env bash
# The README's "Using it" commands, exactly as written there, run through ./kestrel from a fresh folder
# for a 64-bit and a 32-bit program (the fixture spinning_app as app.exe and path/to/app.exe): each
# must succeed, and what they write must be there and name the program's width. Runs outside any
# test bed, as a user runs ./kestrel; every process it starts ends with the test bed ./kestrel made.
#   usage: readme_commands_test.sh REPO BUILD_ROOT   (BUILD_ROOT: the i686 tree, with the x86-64 one inside)
set -euo pipefail
repo=$(cd "$1" && pwd) base=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/kestrel-readme.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "readme_commands_test: $1" >&2; [ -f "$work/out.txt" ] && tail -n 20 "$work/out.txt" >&2; exit 1; }

# The lines of the sh block under "## Using it", without their comments; "[ARGS...]" stands for none.
mapfile -t lines < <(python3 - "$repo/README.md" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
block = re.search(r'^## Using it\n.*?```sh\n(.*?)```', text, re.S | re.M).group(1)
for line in block.splitlines():
    line = re.sub(r'\s+#.*$', '', line).replace(' [ARGS...]', '').strip()
    if line:
        print(line)
PY
)
[ ${#lines[@]} -ge 10 ] || fail "only ${#lines[@]} commands found in the README's 'Using it' block"
# The default build root is the one ./kestrel uses without being told; another is named to it.
[ "$base" = "$repo/build" ] && unset BUILD_DIR || export BUILD_DIR=$base

for width in x86_64 i686; do
    if [ $width = x86_64 ]; then program=$base/x86_64/tests/fixtures/spinning_app.exe bits=64
    else program=$base/tests/fixtures/spinning_app.exe bits=32; fi
    [ -f "$program" ] || fail "$program not built"
    run=$work/$width
    mkdir -p "$run/path/to"
    cp "$program" "$run/app.exe"
    cp "$program" "$run/path/to/app.exe"
    ln -s "$repo/kestrel" "$run/kestrel"
    for line in "${lines[@]}"; do
        echo "[$width] \$ $line"
        (cd "$run" && timeout 900 bash -c "$line") > "$work/out.txt" 2>&1 || fail "[$width] '$line' failed"
    done
    (cd "$run" && ./kestrel stats app.kcap) > "$work/out.txt" 2>&1 || fail "[$width] stats failed"
    grep -q "^process *$bits-bit" "$work/out.txt" || fail "[$width] the capture does not say $bits-bit"
    pngs=$(find "$run/frames" -name '*.png' | wc -l)
    [ "$pngs" -ge 30 ] || fail "[$width] replay --images frames wrote $pngs images, not 30"
    for file in app.jsonl app-trace.json app.html; do
        [ -s "$run/$file" ] || fail "[$width] $file was not written"
    done
    echo "[$width] ${#lines[@]} commands as the README writes them: a $bits-bit capture, $pngs frames replayed"
done
