#!/bin/sh
# Checks the shipped shape of libvlix_redavivu.so: exactly the exported
# names of tests/exported_symbols.txt, the engine and the log as
# dependencies under their Android names, no RUNPATH or RPATH, and, once
# stripped as it ships, no path of the build machine: none of the directories
# given (the source tree, the build directories); marked never to be unloaded
# (NODELETE), since a thread-exit destructor of the library may run after the
# last dlclose. Unless --sanitized, also
# the link as the NDK makes it: every symbol bound at load (BIND_NOW), a
# read-only relocated segment (GNU_RELRO), a non-executable stack, a build
# ID, and on AArch64 every segment aligned to 16 KiB.
#   check_library.sh [--sanitized] <library> <expected-symbols-file> [nm] [readelf] [strip] [directory...]
set -eu
as_shipped=true
if [ "${1:-}" = --sanitized ]; then
  as_shipped=false
  shift
fi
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
if ! grep -Eq '\(FLAGS_1\).*NODELETE' "$tmp/dynamic"; then
  echo "not linked with -z nodelete: the library could be unmapped under a thread-exit destructor" >&2
  grep -E '\(FLAGS' "$tmp/dynamic" >&2 || true
  exit 1
fi

# The link's marks on the file, each read from its own readelf listing.
link_fault() {
  echo "$1" >&2
  cat "$tmp/$2" >&2
  exit 1
}
if $as_shipped; then
  "$readelf" -lW "$lib" >"$tmp/segments"
  "$readelf" -n "$lib" >"$tmp/notes"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' "$tmp/dynamic" ||
    link_fault "not linked with -z now: symbols are bound lazily" dynamic
  grep -q 'GNU_RELRO' "$tmp/segments" || link_fault "no GNU_RELRO segment (-z relro)" segments
  awk '$1 == "GNU_STACK" && $7 == "RW" { found = 1 } END { exit !found }' "$tmp/segments" ||
    link_fault "the stack is not marked non-executable (GNU_STACK RW)" segments
  grep -q 'Build ID' "$tmp/notes" || link_fault "no build ID note" notes
  if "$readelf" -h "$lib" | grep -q 'Machine:.*AArch64' &&
    awk '$1 == "LOAD" && $NF != "0x4000" { found = 1 } END { exit !found }' "$tmp/segments"; then
    link_fault "a LOAD segment is not aligned to 16 KiB (-z max-page-size=16384)" segments
  fi
fi

[ $# -eq 0 ] || "$strip" --strip-unneeded -o "$tmp/stripped.so" "$lib"
for dir in "$@"; do
  if grep -qF "$dir" "$tmp/stripped.so"; then
    echo "the stripped library names the build path $dir:" >&2
    strings "$tmp/stripped.so" | grep -F "$dir" >&2 || true
    exit 1
  fi
done
if $as_shipped; then
  echo "exports, DT_NEEDED, no search path, no build path, NODELETE and the link's marks as expected"
else
  echo "exports, DT_NEEDED, no search path, no build path and NODELETE as expected"
fi
