#!/usr/bin/env bash
# The release a Windows user downloads: sets up and builds what it needs (the 64-bit kestrel command and
# recorder, the 32-bit recorder) and writes dist/kestrel-<version>-windows.zip, whose one top folder holds
# kestrel.exe, GLKESTREL.dll beside it and i686/GLKESTREL.dll (where kestrel.exe looks for the recorder
# of each width), README.txt and the licences of what is linked into them. The same sources give the same
# zip, byte for byte: the binaries carry no paths or link times, the archive fixed times and order.
#   usage: scripts/package.sh [OUT_DIR]   (default: dist/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${BUILD_DIR:-$root/build}
out=${1:-$root/dist}
export KESTREL_SETUP=${KESTREL_SETUP:-run}
BUILD_DIR=$base KESTREL_WIDTHS=x86_64 bash "$root/scripts/build.sh" kestrel
# The recorder as the tree places it in bin/, where the other width's kestrel takes it from.
BUILD_DIR=$base KESTREL_WIDTHS=i686 bash "$root/scripts/build.sh" kestrel_recorder_copy

version=$(sed -n 's/^#define KESTREL_VERSION_STRING "\(.*\)"$/\1/p' "$base/x86_64/generated/gen/KestrelVersion.h")
[ -n "$version" ] || { echo "package: no version in $base/x86_64/generated/gen/KestrelVersion.h" >&2; exit 1; }
name=kestrel-$version
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top/i686" "$top/licences"
# The archive's times are the last commit's (or a fixed day outside a checkout), never the clock's;
# strip stamps the programs' headers with the same time.
stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1767225600)
export SOURCE_DATE_EPOCH=$stamp
# Stripped: the static libraries' debug information names the folders they were built in.
x86_64-w64-mingw32-strip --strip-all -o "$top/kestrel.exe" "$base/x86_64/bin/kestrel.exe"
x86_64-w64-mingw32-strip --strip-all -o "$top/GLKESTREL.dll" "$base/x86_64/bin/GLKESTREL.dll"
i686-w64-mingw32-strip --strip-all -o "$top/i686/GLKESTREL.dll" "$base/bin/GLKESTREL.dll"
sed "s/@VERSION@/$version/g" "$root/scripts/package/README.txt" > "$top/README.txt"
cache=${KESTREL_CACHE:-/var/cache/kestrel}
# What is linked in: zstd (the command), libpng and zlib (both), the MinGW-w64 runtime and GCC's
# runtime libraries (both, statically).
licence() { [ -f "$2" ] || { echo "package: licence text $2 not found (run scripts/setup.sh)" >&2; exit 1; }; cp "$2" "$top/licences/$1"; }
licence zstd.txt "$cache/zstd-x86_64/LICENSE"
licence libpng.txt "$cache/libpng-x86_64/LICENSE"
licence zlib.txt /usr/share/doc/libz-mingw-w64-dev/copyright
licence mingw-w64-runtime.txt /usr/share/doc/mingw-w64-common/copyright
licence gcc-runtime.txt /usr/share/doc/gcc-mingw-w64-base/copyright

mkdir -p "$out"
python3 "$root/scripts/package/reproducible_zip.py" "$stage" "$name" "$stamp" "$out/$name-windows.zip"
echo "package: $out/$name-windows.zip ($(stat -c %s "$out/$name-windows.zip") bytes)"
