#!/bin/sh
# The size of libvlix_redavivu.so as shipped: Release, stripped, linked with
# lld (the build's linker, as the NDK's) and with gold, for x86-64 and for
# AArch64 (Debian's cross compiler), side by side. One tree per target below
# the build directory; the gold link reuses the objects of the lld one.
#
#   bench/library-size.sh
#   SIZE_BUILD_DIR=<dir>  build trees (default: $TMPDIR/redavivu-size)
#   SIZE_JOBS=<n>         parallel build jobs (default: the usable cores)
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${SIZE_BUILD_DIR:-${TMPDIR:-/tmp}/redavivu-size}
jobs=${SIZE_JOBS:-$(nproc)}

"$source_dir/scripts/setup.sh" bench

# Bytes of the file that no section and no header table covers: the
# alignment padding between segments.
header() { # <readelf> <file> <field>
  "$1" -hW "$2" | sed -n "s/^ *$3: *\([0-9]*\).*/\1/p"
}
padding() { # <readelf> <file>
  covered=$(($(header "$@" 'Size of this header') +
    $(header "$@" 'Size of program headers') * $(header "$@" 'Number of program headers') +
    $(header "$@" 'Size of section headers') * $(header "$@" 'Number of section headers')))
  for section_size in $("$1" -SW "$2" | sed -n 's/^ *\[ *[0-9]*\] *//p' |
    awk '$1 != "NULL" && $2 != "NOBITS" { print $5 }'); do
    covered=$((covered + 0x$section_size))
  done
  echo $(($(wc -c <"$2") - covered))
}

# measure <name> <tools prefix> [cmake arguments...]: prints one table row.
measure() {
  name=$1
  tools=$2
  shift 2
  tree=$build_dir/$name
  row="| $name |"
  for linker in lld gold; do
    cmake -S "$source_dir" -B "$tree" -DCMAKE_BUILD_TYPE=Release -DREDAVIVU_UNIT_ONLY=ON \
      -DREDAVIVU_TESTS=OFF -DREDAVIVU_LINKER=$linker "$@" >"$tree.log" 2>&1 ||
      { cat "$tree.log" >&2; exit 1; }
    cmake --build "$tree" -j"$jobs" --target vlix_redavivu >>"$tree.log" 2>&1 ||
      { cat "$tree.log" >&2; exit 1; }
    stripped=$tree/libvlix_redavivu.$linker.so
    "${tools}strip" -o "$stripped" "$tree/jni/redavivu/libvlix_redavivu.so"
    [ $linker = lld ] && row="$row $("${tools}gcc" -dumpfullversion) |"
    row="$row $(wc -c <"$stripped") | $(padding "${tools}readelf" "$stripped") |"
  done
  echo "$row"
}

mkdir -p "$build_dir"
echo "libvlix_redavivu.so at $(git -C "$source_dir" describe --always --dirty 2>/dev/null ||
  echo "an unknown revision"): Release, stripped; bytes"
echo
echo "| Target | gcc | lld | of it padding | gold | of it padding |"
echo "|---|---|---:|---:|---:|---:|"
measure x86-64 ""
measure AArch64 aarch64-linux-gnu- -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/aarch64-linux-gnu.cmake"
