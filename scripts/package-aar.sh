#!/bin/sh
# Packages the SDK as an Android library archive (AAR) from a bridge-only
# arm64-v8a NDK build of libvlix_redavivu (README, "Packaging an AAR"):
#
#   classes.jar                          the SDK's classes (java/src/main/java)
#                                        as Java 8 bytecode, as Android libraries are
#   jni/arm64-v8a/libvlix_redavivu.so    the bridge, stripped
#   proguard.txt                         the consumer keep rules (java/consumer-rules.pro)
#   AndroidManifest.xml                  package com.qvsdk.mobile, minSdkVersion 21,
#                                        the release as versionName and versionCode
#   R.txt                                empty: the SDK has no resources
#
# The unstripped library, for symbolication, is copied beside the archive
# into <name>-symbols/arm64-v8a/. The engine libraries and libc++_shared.so
# are not in the archive: the app packages them (README, "Integrating").
#
# The publication, a Maven repository layout, goes to MAVEN_DIR (default
# maven/ beside the archive):
#   com/qvsdk/mobile/redavivu/<version>/redavivu-<version>.aar, .pom,
#   -sources.jar, -javadoc.jar, each with its .md5, .sha1 and .sha256
#
# Reproducible: one build packaged twice gives the same bytes. Entries go in a
# fixed order, all stamped with SOURCE_DATE_EPOCH (default: the time of the
# source tree's last commit).
#
#   scripts/package-aar.sh [-o OUT.aar] [-m MAVEN_DIR]
#                          [--test-only-glibc-build-cannot-run-on-device] BRIDGE_BUILD_DIR
#
# OUT.aar defaults to BRIDGE_BUILD_DIR/redavivu.aar. The library must be an
# Android build (bionic's libc.so, no glibc symbol versions, the NDK's
# .note.android.ident); the long option lets the tests package the glibc
# cross build, which no device can load. The strip and readelf of the
# build's toolchain are used (the NDK's llvm-strip, or Debian's cross binutils).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

group_id=com.qvsdk.mobile
artifact_id=redavivu
# The javadoc of the publication's -javadoc.jar, with the checks of the sdk_javadoc test:
# any doclint warning fails the packaging.
javadoc_checks="-Xdoclint:all -Werror"

usage() {
  echo "usage: $0 [-o OUT.aar] [-m MAVEN_DIR] [--test-only-glibc-build-cannot-run-on-device] BRIDGE_BUILD_DIR" >&2
  exit 2
}
fail() {
  echo "package-aar: $*" >&2
  exit 1
}

out=""
maven=""
allow_glibc=false
build_arg=""
while [ $# -gt 0 ]; do
  case $1 in
    -o) [ $# -ge 2 ] || usage; out=$2; shift ;;
    -m) [ $# -ge 2 ] || usage; maven=$2; shift ;;
    --test-only-glibc-build-cannot-run-on-device) allow_glibc=true ;;
    -*) usage ;;
    *) [ -z "$build_arg" ] || usage; build_arg=$1 ;;
  esac
  shift
done
[ -n "$build_arg" ] || usage
build=$(cd "$build_arg" 2>/dev/null && pwd) || fail "no build directory $build_arg"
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
version=$(cached REDAVIVU_VERSION)
echo "$version" | grep -Eqx '[0-9]+\.[0-9]{1,2}\.[0-9]{1,2}' ||
  fail "the build has no release x.y.z (REDAVIVU_VERSION: '$version'): configure it again"
strip=$(cached CMAKE_STRIP)
[ -x "$strip" ] || fail "the build's toolchain has no strip (CMAKE_STRIP: '$strip')"
# Any readelf reads the header of an ELF file of another machine.
readelf=$(cached CMAKE_READELF)
[ -x "$readelf" ] || readelf=$(command -v readelf) || fail "no readelf (CMAKE_READELF: '$readelf')"
so=$build/jni/redavivu/libvlix_redavivu.so
[ -f "$so" ] || fail "no $so: build it first (cmake --build $build)"
"$readelf" -h "$so" | grep -q 'Machine:.*AArch64' || fail "$so is not an AArch64 library"
grep -aqF "libvlix_redavivu version $version" "$so" ||
  fail "$so does not carry the build's release $version: build it again"

# Why the library cannot load on Android, one line each; nothing for an NDK build.
not_android_because() {
  needed=$("$readelf" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  echo "$needed" | grep -qx 'libc\.so' || echo "it does not link bionic's libc.so (DT_NEEDED: $(echo $needed))"
  glibc=$("$readelf" -V "$1" | grep -o 'GLIBC[A-Z]*_[0-9.]*' | sort -u | tr '\n' ' ' | sed 's/ $//')
  [ -z "$glibc" ] || echo "it needs glibc's symbol versions $glibc"
  "$readelf" -SW "$1" | grep -q '\.note\.android\.ident' ||
    echo "it has no .note.android.ident, the note that the NDK's crtbegin_so.o writes"
}
reasons=$(not_android_because "$so")
if [ -n "$reasons" ]; then
  if ! $allow_glibc; then
    printf 'package-aar: %s is not an Android build; no device could load it:\n%s\n' "$so" \
      "$(echo "$reasons" | sed 's/^/  /')" >&2
    fail "build it with the NDK (cmake --preset android_arm64, README \"Building for Android\")"
  fi
  echo "package-aar: --test-only-glibc-build-cannot-run-on-device: packaging $so, which no device can load" >&2
fi

# versionCode: major * 10000 + minor * 100 + patch.
version_code=$(echo "$version" | awk -F. '{ print $1 * 10000 + $2 * 100 + $3 }')
[ -n "${SOURCE_DATE_EPOCH:-}" ] || SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || true
# A tree that is no checkout, and the zip format's dates, which start in 1980.
case $SOURCE_DATE_EPOCH in
  "" | *[!0-9]*) SOURCE_DATE_EPOCH=315532802 ;;
esac
[ "$SOURCE_DATE_EPOCH" -ge 315532802 ] || SOURCE_DATE_EPOCH=315532802
stamp=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%dT%H:%M:%SZ)

out_dir=$(mkdir -p "$(dirname "$out")" && cd "$(dirname "$out")" && pwd)
out=$out_dir/$(basename "$out")
symbols=$out_dir/$(basename "$out" .aar)-symbols/arm64-v8a
[ -n "$maven" ] || maven=$out_dir/maven
maven=$(mkdir -p "$maven" && cd "$maven" && pwd)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
stage=$tmp/aar
mkdir -p "$tmp/classes" "$tmp/javadoc" "$stage/jni/arm64-v8a"

# zip_dir ZIP DIR: the files below DIR in byte order, all stamped alike.
zip_dir() {
  rm -f "$1"
  (cd "$2" && find . -type f | sed 's|^\./||' | LC_ALL=C sort >"$tmp/zip.list" &&
    jar --create --no-manifest --date="$stamp" --file "$1" @"$tmp/zip.list")
}

find "$root/java/src/main/java" -name '*.java' | LC_ALL=C sort >"$tmp/sources"
javac --release 8 -Xlint:all -Xlint:-options -Werror -encoding UTF-8 -d "$tmp/classes" @"$tmp/sources"
sdk_version=$(javap -constants -cp "$tmp/classes" com.qvsdk.mobile.SdkVersion | sed -n 's/.* VERSION = "\(.*\)";/\1/p')
[ "$sdk_version" = "$version" ] ||
  fail "SdkVersion.VERSION is '$sdk_version', the build's release $version: the classes and the build differ"
zip_dir "$stage/classes.jar" "$tmp/classes"
"$strip" --strip-unneeded -o "$stage/jni/arm64-v8a/libvlix_redavivu.so" "$so"
cp "$root/java/consumer-rules.pro" "$stage/proguard.txt"
cat >"$stage/AndroidManifest.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android"
    package="com.qvsdk.mobile"
    android:versionCode="$version_code"
    android:versionName="$version">
    <uses-sdk android:minSdkVersion="21" />
</manifest>
XML
: >"$stage/R.txt"
zip_dir "$out" "$stage"
mkdir -p "$symbols"
cp "$so" "$symbols/libvlix_redavivu.so"

# The publication.
# shellcheck disable=SC2086 # one option a word
if ! javadoc $javadoc_checks -quiet -notimestamp --release 8 -encoding UTF-8 \
  -doctitle "libvlix_redavivu $version" -d "$tmp/javadoc" @"$tmp/sources" >"$tmp/javadoc.log" 2>&1; then
  cat "$tmp/javadoc.log" >&2
  fail "javadoc failed"
fi
release_dir=$maven/$(echo "$group_id" | tr . /)/$artifact_id/$version
base=$release_dir/$artifact_id-$version
rm -rf "$release_dir"
mkdir -p "$release_dir"
cp "$out" "$base.aar"
zip_dir "$base-sources.jar" "$root/java/src/main/java"
zip_dir "$base-javadoc.jar" "$tmp/javadoc"
cat >"$base.pom" <<POM
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd">
  <modelVersion>4.0.0</modelVersion>
  <groupId>$group_id</groupId>
  <artifactId>$artifact_id</artifactId>
  <version>$version</version>
  <packaging>aar</packaging>
  <name>libvlix_redavivu</name>
  <description>The JNI bridge of the voice and media SDK for arm64-v8a, with the SDK's classes. The app packages the engine libraries and libc++_shared.so.</description>
</project>
POM
for file in "$base.aar" "$base.pom" "$base-sources.jar" "$base-javadoc.jar"; do
  for sum in md5 sha1 sha256; do
    "${sum}sum" <"$file" | cut -d' ' -f1 >"$file.$sum"
  done
done

echo "$out ($(wc -c <"$out") bytes, release $version)"
echo "unstripped library: $symbols/libvlix_redavivu.so"
echo "Maven publication: $release_dir"
