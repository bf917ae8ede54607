#!/bin/sh
# Checks the native libraries an app ships, before a device does
# (docs/integrating.md, "16 KiB pages"): an APK, an AAR or a directory of
# .so files, or several of them, which together are the app's libraries
# (the AAR and the app's jniLibs directory, say).
#
# For every library it reports the ABI, the alignment of its LOAD segments,
# and each DT_NEEDED name that neither the libraries given nor Android's
# public platform libraries at API 21 provide (a missing libc++_shared.so or
# engine). Problems, one line each:
#   - a 64-bit library (arm64-v8a, x86_64) whose LOAD segments are aligned
#     below 16 KiB: devices with 16 KiB pages refuse to load it, and Play
#     requires 16 KiB support of apps that target Android 15 or later;
#   - a library of another ABI than its folder (lib/<abi>/, jni/<abi>/ or a
#     directory named after an ABI; elsewhere arm64-v8a, the bridge's ABI,
#     or the one --abi names);
#   - a DT_NEEDED name that nothing provides;
#   - in an APK, an uncompressed .so entry whose data does not start at a
#     16 KiB offset of the file (from the zip headers), which the platform
#     cannot map in place;
#   - a file that is no ELF library.
# Exit status 0 without problems, 1 with any, 2 for a bad command line.
#
#   scripts/check-app-libs.sh [--abi ABI] APP.apk | LIB.aar | DIRECTORY...
#
# --test-only-glibc-build-cannot-run-on-device takes glibc's libraries for
# platform ones too, so that the tests can check the AArch64 cross build of
# the bridge, which links glibc and no device can load.
#
# Needs readelf (binutils, or the NDK's llvm-readelf: READELF=...), od, and
# unzip for an APK or AAR.
set -eu

page=16384
# Android's public native libraries at API 21, the app's minSdk
# (https://developer.android.com/ndk/guides/stable_apis).
platform_libs="libandroid.so libc.so libdl.so libEGL.so libGLESv1_CM.so libGLESv2.so
  libGLESv3.so libjnigraphics.so liblog.so libm.so libmediandk.so libOpenMAXAL.so
  libOpenSLES.so libstdc++.so libz.so"
abis="arm64-v8a armeabi-v7a x86 x86_64"
glibc_libs="libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 libstdc++.so.6 libgcc_s.so.1
  ld-linux-aarch64.so.1"

usage() {
  echo "usage: $0 [--abi ABI] APP.apk | LIB.aar | DIRECTORY..." >&2
  exit 2
}
default_abi=arm64-v8a
inputs=$(mktemp)
trap 'rm -f "$inputs"' EXIT
while [ $# -gt 0 ]; do
  case $1 in
    --abi)
      [ $# -ge 2 ] || usage
      echo " $abis " | grep -q " $2 " || { echo "$0: --abi: no ABI $2 (one of: $abis)" >&2; exit 2; }
      default_abi=$2
      shift
      ;;
    --test-only-glibc-build-cannot-run-on-device) platform_libs="$platform_libs $glibc_libs" ;;
    -*) usage ;;
    *)
      [ -e "$1" ] || { echo "$0: no such file or directory: $1" >&2; exit 2; }
      printf '%s\n' "$1" >>"$inputs"
      ;;
  esac
  shift
done
[ -s "$inputs" ] || usage

readelf=${READELF:-}
[ -n "$readelf" ] || readelf=$(command -v readelf || command -v llvm-readelf || true)
[ -n "$readelf" ] || { echo "$0: no readelf (binutils) nor llvm-readelf (NDK); or set READELF" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp" "$inputs"' EXIT
problems=$tmp/problems
: >"$problems"
problem() {
  echo "problem: $*" | tee -a "$problems"
}

# The .so files to check: one "<directory><TAB><path below it>" line each, an
# APK's or AAR's extracted into a directory of its own.
n=0
while IFS= read -r input; do
  n=$((n + 1))
  case $input in
    *.apk | *.aar | *.zip)
      command -v unzip >/dev/null 2>&1 || { echo "$0: unzip is needed for $input" >&2; exit 2; }
      root=$tmp/files/$n
      mkdir -p "$root"
      unzip -qq -o "$input" '*.so' -d "$root" 2>/dev/null || true
      ;;
    *)
      [ -d "$input" ] || { echo "$0: $input is no APK (.apk), AAR (.aar) nor directory" >&2; exit 2; }
      root=$(cd "$input" && pwd)
      ;;
  esac
  (cd "$root" && find . -name '*.so' \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) |
    sed "s|^|$(printf '%s' "$root" | sed 's/[|&\\]/\\&/g')	|"
done <"$inputs" >"$tmp/libs"
[ -s "$tmp/libs" ] || { echo "$0: no .so file in $(tr '\n' ' ' <"$inputs")" >&2; exit 1; }

# abi_of LIB: the ABI its ELF header says.
abi_of() {
  header=$("$readelf" -h "$1" 2>/dev/null) || { echo "none"; return; }
  machine=$(echo "$header" | sed -n 's/^ *Machine: *//p')
  case $machine in
    *AArch64*) echo arm64-v8a ;;
    *X86-64* | *x86-64*) echo x86_64 ;;
    *80386*) echo x86 ;;
    ARM*) echo armeabi-v7a ;;
    *) echo "other ($machine)" ;;
  esac
}
# folder_abi PATH: the ABI its folder names, else the default.
folder_abi() {
  dir=$(basename "$(dirname "$1")")
  if echo " $abis " | grep -q " $dir "; then echo "$dir"; else echo "$default_abi"; fi
}

# Each library's ABI (from its header) and name, to tell what the set provides per ABI.
tab=$(printf '\t')
while IFS="$tab" read -r root lib; do
  printf '%s\t%s\n' "$(abi_of "$root/$lib")" "$(basename "$lib")"
done <"$tmp/libs" >"$tmp/provided"

while IFS="$tab" read -r root lib; do
  file=$root/$lib
  abi=$(abi_of "$file")
  if [ "$abi" = none ]; then
    problem "$lib: not an ELF library"
    continue
  fi
  # The smallest alignment of the LOAD segments (the last column of readelf -lW).
  align=$("$readelf" -lW "$file" | awk '$1 == "LOAD" { print $NF }' |
    while read -r a; do echo $((a)); done | sort -n | head -n1)
  needed=$("$readelf" -dW "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  echo "$lib: $abi, LOAD aligned to ${align:-?} bytes, needs: $(echo $needed)"
  expected=$(folder_abi "$lib")
  [ "$abi" = "$expected" ] || problem "$lib: a library for $abi, not $expected"
  case $abi in
    arm64-v8a | x86_64)
      [ -n "$align" ] && [ "$align" -ge "$page" ] ||
        problem "$lib: LOAD segments aligned to ${align:-?} bytes, below 16 KiB: devices with 16 KiB pages cannot load it (relink with -Wl,-z,max-page-size=16384)"
      ;;
  esac
  for name in $needed; do
    if echo " $platform_libs " | tr '\n' ' ' | grep -qF " $name "; then
      continue
    fi
    grep -qxF "$(printf '%s\t%s' "$abi" "$name")" "$tmp/provided" ||
      problem "$lib: needs $name, which neither the libraries given nor Android's platform (API 21) provide"
  done
done <"$tmp/libs"

# In an APK, each stored .so entry's data must begin at a 16 KiB offset: the
# local header's offset, its 30 fixed bytes, then its own name and extra
# field lengths (which may differ from the central directory's).
grep '\.apk$' "$inputs" | while IFS= read -r input; do
  unzip -Z -v "$input" | awk '
    /^Central directory entry #/ { getline; while ($0 ~ /^ *-*$/) getline; sub(/^  /, ""); name = $0 }
    /offset of local header from start of archive:/ { offset = $NF }
    /compression method:/ && name ~ /\.so$/ { stored = ($0 ~ /none \(stored\)/); print offset, stored, name }
  ' >"$tmp/entries"
  while read -r offset stored name; do
    if [ "$stored" -eq 0 ]; then
      echo "$name: compressed in the APK (extracted at install)"
      continue
    fi
    name_length=$(od -An -tu2 -j$((offset + 26)) -N2 "$input" | tr -d ' ')
    extra_length=$(od -An -tu2 -j$((offset + 28)) -N2 "$input" | tr -d ' ')
    data=$((offset + 30 + name_length + extra_length))
    if [ $((data % page)) -eq 0 ]; then
      echo "$name: stored at offset $data, 16 KiB-aligned"
    else
      problem "$name: stored in the APK at offset $data, not a multiple of 16 KiB (zipalign -P 16)"
    fi
  done <"$tmp/entries"
done

given=$(tr '\n' ' ' <"$inputs" | sed 's/ $//')
count=$(wc -l <"$problems")
if [ "$count" -gt 0 ]; then
  echo "$count problem(s) in $given" >&2
  exit 1
fi
echo "no problem in $given"
