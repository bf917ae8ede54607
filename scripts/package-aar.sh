#!/bin/sh
# Packages the SDK as an Android library archive (AAR) from a bridge-only
# arm64-v8a build of libvlix_redavivu (README, "Building for Android"):
#
#   classes.jar                          the SDK's classes (java/src/main/java)
#                                        as Java 8 bytecode, as Android libraries are
#   jni/arm64-v8a/libvlix_redavivu.so    the bridge, stripped
#   proguard.txt                         the consumer keep rules (java/consumer-rules.pro)
#   AndroidManifest.xml                  package com.qvsdk.mobile, minSdkVersion 21
#   R.txt                                empty: the SDK has no resources
#
# The unstripped library, for symbolication, is copied beside the archive
# into <name>-symbols/arm64-v8a/. The engine libraries and libc++_shared.so
# are not in the archive: the app packages them (README, "Integrating").
#
#   scripts/package-aar.sh [-o OUT.aar] BRIDGE_BUILD_DIR
#
# OUT.aar defaults to BRIDGE_BUILD_DIR/redavivu.aar. The strip and readelf of
# the build's toolchain are used (the NDK's llvm-strip, or Debian's cross
# binutils).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  echo "usage: $0 [-o OUT.aar] BRIDGE_BUILD_DIR" >&2
  exit 2
}
fail() {
  echo "package-aar: $*" >&2
  exit 1
}

out=""
while getopts o: opt; do
  case $opt in
    o) out=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || usage
build=$(cd "$1" 2>/dev/null && pwd) || fail "no build directory $1"
[ -n "$out" ] || out=$build/redavivu.aar
case $out in
  *.aar) ;;
  *) fail "the archive's name must end in .aar: $out" ;;
esac

command -v javac >/dev/null 2>&1 && command -v jar >/dev/null 2>&1 || "$root/scripts/setup.sh" call

# What the build is, from its cache.
cache=$build/CMakeCache.txt
[ -f "$cache" ] || fail "$build is no CMake build directory"
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$cache"
}
case $(cached REDAVIVU_BRIDGE_ONLY) in
  ON | TRUE | 1) ;;
  *) fail "$build is not a bridge-only build (-DREDAVIVU_BRIDGE_ONLY=ON)" ;;
esac
strip=$(cached CMAKE_STRIP)
[ -x "$strip" ] || fail "the build's toolchain has no strip (CMAKE_STRIP: '$strip')"
# Any readelf reads the header of an ELF file of another machine.
readelf=$(cached CMAKE_READELF)
[ -x "$readelf" ] || readelf=$(command -v readelf) || fail "no readelf (CMAKE_READELF: '$readelf')"
so=$build/jni/redavivu/libvlix_redavivu.so
[ -f "$so" ] || fail "no $so: build it first (cmake --build $build)"
"$readelf" -h "$so" | grep -q 'Machine:.*AArch64' || fail "$so is not an AArch64 library"

out_dir=$(mkdir -p "$(dirname "$out")" && cd "$(dirname "$out")" && pwd)
out=$out_dir/$(basename "$out")
symbols=$out_dir/$(basename "$out" .aar)-symbols/arm64-v8a

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
stage=$tmp/aar
mkdir -p "$tmp/classes" "$stage/jni/arm64-v8a"

find "$root/java/src/main/java" -name '*.java' -exec javac --release 8 -Xlint:all -Xlint:-options \
  -Werror -encoding UTF-8 -d "$tmp/classes" {} +
jar --create --file "$stage/classes.jar" -C "$tmp/classes" .
"$strip" --strip-unneeded -o "$stage/jni/arm64-v8a/libvlix_redavivu.so" "$so"
cp "$root/java/consumer-rules.pro" "$stage/proguard.txt"
cat >"$stage/AndroidManifest.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android"
    package="com.qvsdk.mobile">
    <uses-sdk android:minSdkVersion="21" />
</manifest>
XML
: >"$stage/R.txt"

rm -f "$out"
(cd "$stage" && jar --create --no-manifest --file "$out" \
  AndroidManifest.xml R.txt classes.jar proguard.txt jni)
mkdir -p "$symbols"
cp "$so" "$symbols/libvlix_redavivu.so"
echo "$out ($(wc -c <"$out") bytes)"
echo "unstripped library: $symbols/libvlix_redavivu.so"
