#!/bin/sh
# Checks the shipped shape of libvlix_redavivu.so: exactly the exported
# names of tests/exported_symbols.txt, and the engine and the log as
# dependencies under their Android names.
#   check_library.sh <library> <expected-symbols-file> [nm] [readelf]
set -eu
lib=$1
expected=$2
nm=${3:-nm}
readelf=${4:-readelf}

actual=$(mktemp)
trap 'rm -f "$actual"' EXIT
"$nm" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u >"$actual"
if ! diff -u "$expected" "$actual"; then
  echo "exported symbols differ from $expected" >&2
  exit 1
fi

needed=$("$readelf" -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib_name in libvlix_audiosdk.so liblog.so; do
  if ! echo "$needed" | grep -qx "$lib_name"; then
    echo "DT_NEEDED lacks $lib_name (has: $needed)" >&2
    exit 1
  fi
done
echo "exports and DT_NEEDED as expected"
