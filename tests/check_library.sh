#!/bin/sh
# Checks the shipped shape of libvlix_redavivu.so: exactly the exported
# names of tests/exported_symbols.txt, the engine and the log as
# dependencies under their Android names, no RUNPATH or RPATH, and, once
# stripped as it ships, no path of the build machine: none of the directories
# given (the source tree, the build directories).
#   check_library.sh <library> <expected-symbols-file> [nm] [readelf] [strip] [directory...]
set -eu
lib=$1
expected=$2
nm=${3:-nm}
readelf=${4:-readelf}
strip=${5:-strip}
[ $# -gt 5 ] && shift 5 || set --

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$nm" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u >"$tmp/exports"
if ! diff -u "$expected" "$tmp/exports"; then
  echo "exported symbols differ from $expected" >&2
  exit 1
fi

"$readelf" -d "$lib" >"$tmp/dynamic"
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$tmp/dynamic")
for lib_name in libvlix_audiosdk.so liblog.so; do
  if ! echo "$needed" | grep -qx "$lib_name"; then
    echo "DT_NEEDED lacks $lib_name (has: $needed)" >&2
    exit 1
  fi
done
if grep -E '\((RUNPATH|RPATH)\)' "$tmp/dynamic" >&2; then
  echo "the library carries a search path of the build machine" >&2
  exit 1
fi

[ $# -eq 0 ] || "$strip" --strip-unneeded -o "$tmp/stripped.so" "$lib"
for dir in "$@"; do
  if grep -qF "$dir" "$tmp/stripped.so"; then
    echo "the stripped library names the build path $dir:" >&2
    strings "$tmp/stripped.so" | grep -F "$dir" >&2 || true
    exit 1
  fi
done
echo "exports, DT_NEEDED, no search path and no build path as expected"
