#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite in the Wine test bed: the i686 tree's tests, then the
# x86-64 tree's (each in a test bed of its width); fails when either fails. KESTREL_WIDTHS picks one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
widths=${KESTREL_WIDTHS:-i686 x86_64}
bash "$root/scripts/build.sh"
status=0
for width in $widths; do
    if [ "$width" = i686 ]; then dir=$build; else dir=$build/$width; fi
    echo "== tests of the $width build ($dir)"
    bash "$root/scripts/testbed.sh" "$dir" ctest --test-dir "$dir" --output-on-failure -j2 "$@" || status=1
done
# The README's commands as a user types them, through ./kestrel: with the whole suite, both widths built.
if [ $# -eq 0 ] && [[ " $widths " == *" i686 "* ]] && [[ " $widths " == *" x86_64 "* ]]; then
    echo "== the README's commands, at both widths"
    bash "$root/tests/kestrel/readme_commands_test.sh" "$root" "$build" || status=1
    echo "== the release zip, unpacked into an empty folder and run in a fresh prefix"
    dist=$(mktemp -d)
    if BUILD_DIR=$build bash "$root/scripts/package.sh" "$dist"; then
        bash "$root/tests/package/package_test.sh" "$dist"/kestrel-*-windows.zip \
            /var/cache/kestrel/glfw-x86_64/examples/gears.exe /var/cache/kestrel/glfw-i686/examples/gears.exe || status=1
    else
        status=1
    fi
    rm -rf "$dist"
fi
exit $status
