#!/bin/sh
# Packages the SDK as an Android library archive (AAR) from a bridge-only
# arm64-v8a NDK build of libvlix_redavivu (docs/integrating.md,
# "Packaging an AAR"):
#
#   classes.jar                          the SDK's classes (java/src/main/java)
#                                        as Java 8 bytecode, as Android libraries are
#   jni/arm64-v8a/libvlix_redavivu.so    the bridge, stripped
#   proguard.txt                         the consumer keep rules (java/consumer-rules.pro)
#   AndroidManifest.xml                  package com.qvsdk.mobile, minSdkVersion 21,
#                                        the release as versionName and versionCode
#   R.txt                                empty: the SDK has no resources
#   toolchain.txt                        the compiler, linker and NDK that built the
#                                        library, read from its .comment and
#                                        .note.android.ident
#   <license file>                       when the metadata names one
#
# The unstripped library, for symbolication, is copied beside the archive
# into <name>-symbols/arm64-v8a/. The engine libraries and libc++_shared.so
# are not in the archive: the app packages them (README, "Use it in an
# app").
#
# The publication, a Maven repository layout, goes to MAVEN_DIR (default
# maven/ beside the archive):
#   com/qvsdk/mobile/redavivu/<version>/redavivu-<version>.aar, .pom,
#   -sources.jar, -javadoc.jar, -native-debug-symbols.zip (the unstripped
#   library as arm64-v8a/libvlix_redavivu.so), -toolchain.txt; with a signing
#   key each with its .asc; every file with its .md5, .sha1 and .sha256.
# The POM's url, licenses, developers and scm come from the metadata file
# (default publication.properties at the repository's root).
#
# Reproducible: one build packaged twice gives the same bytes, and so does one
# commit built at another path. Entries go in a fixed order, all stamped with
# SOURCE_DATE_EPOCH (default: the time of the source tree's last commit).
# Signatures carry their own time, so a signed publication is not.
#
#   scripts/package-aar.sh [-o OUT.aar] [-m MAVEN_DIR] [--metadata FILE] [--release]
#                          [--sign KEY] [--test-only-glibc-build-cannot-run-on-device]
#                          BRIDGE_BUILD_DIR
#
# --release: a publication for a public repository, refused while any field
# of the metadata file is empty (each is named). Without it the POM holds the
# fields the file fills.
# --sign KEY (or REDAVIVU_SIGNING_KEY=KEY): every published file gets a
# detached, ASCII-armoured signature by gpg's key KEY (from GNUPGHOME, or
# ~/.gnupg); a passphrase is gpg-agent's to ask for, never an option here.
# Without a key nothing is signed.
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
  echo "usage: $0 [-o OUT.aar] [-m MAVEN_DIR] [--metadata FILE] [--release] [--sign KEY]" \
    "[--test-only-glibc-build-cannot-run-on-device] BRIDGE_BUILD_DIR" >&2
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
metadata=$root/publication.properties
release=false
signing_key=${REDAVIVU_SIGNING_KEY:-}
while [ $# -gt 0 ]; do
  case $1 in
    -o) [ $# -ge 2 ] || usage; out=$2; shift ;;
    -m) [ $# -ge 2 ] || usage; maven=$2; shift ;;
    --metadata) [ $# -ge 2 ] || usage; metadata=$2; shift ;;
    --release) release=true ;;
    --sign) [ $# -ge 2 ] && [ -n "$2" ] || usage; signing_key=$2; shift ;;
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
if [ -n "$signing_key" ]; then
  command -v gpg >/dev/null 2>&1 || fail "signing with $signing_key needs gpg (Debian's gnupg)"
fi

# The publication's metadata: "key=value" lines of the metadata file.
[ -f "$metadata" ] || fail "no metadata file $metadata"
# meta KEY: its values, one a line, without the blanks around them.
meta() {
  key=$(printf '%s' "$1" | sed 's/\./\\./g')
  sed -n "s/^[[:space:]]*$key[[:space:]]*=[[:space:]]*//p" "$metadata" | sed 's/[[:space:]]*$//' |
    grep -v '^$' || true
}
meta_one() {
  meta "$1" | head -n1
}
meta_fields="url license.name license.url license.file developer scm.connection scm.developerConnection scm.url"
if $release; then
  empty=""
  for field in $meta_fields; do
    if [ -z "$(meta "$field")" ]; then
      echo "package-aar: --release: $field is empty in $metadata" >&2
      empty="$empty $field"
    fi
  done
  [ -z "$empty" ] || fail "a public release needs every field of $metadata; empty:$empty"
fi
# The license file lies beside the metadata file or below it (the repository's
# root for the default one): a name there, never a path out of it.
license_file=$(meta_one license.file)
license_entry=""
if [ -n "$license_file" ]; then
  case /$license_file/ in
    //* | */../*) fail "license.file is a file below $(dirname "$metadata"), not $license_file" ;;
  esac
  license_file=$(dirname "$metadata")/$license_file
  [ -f "$license_file" ] || fail "license.file names $license_file, which is no file"
  license_entry=$(basename "$license_file")
  case $license_entry in
    AndroidManifest.xml | R.txt | classes.jar | proguard.txt | toolchain.txt | jni | META-INF)
      fail "license.file $license_file would replace the archive's own $license_entry" ;;
  esac
fi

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
    fail "build it with the NDK (cmake --preset android_arm64, docs/integrating.md, \"Building for Android\")"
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

# section_at LIB SECTION: the file offset and size of SECTION, in decimal; nothing without it.
section_at() {
  "$readelf" -SW "$1" | sed 's/^ *\[ *[0-9]*\] *//' |
    awk -v s="$2" '$1 == s { print $4, $5 }' | while read -r offset size; do
    echo $((0x$offset)) $((0x$size))
  done
}
# u32 FILE OFFSET: the little-endian 32-bit word there.
u32() {
  od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '
}
# text FILE OFFSET LENGTH: the printable characters of a NUL-padded field.
text() {
  dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr -d '\0' | tr -cd '[:print:]'
}
# toolchain_record LIB: what built LIB, from the notes the toolchain leaves in it.
toolchain_record() {
  echo "libvlix_redavivu $version for arm64-v8a: what built jni/arm64-v8a/libvlix_redavivu.so"
  echo "compiler and linker (.comment):"
  comment=$("$readelf" -p .comment "$1" 2>/dev/null | sed -n 's/^ *\[ *[0-9a-f]*\] *//p' | tr -cd '[:print:]\n')
  if [ -n "$comment" ]; then
    echo "$comment" | LC_ALL=C sort | sed 's/^/  /'
  else
    echo "  none recorded"
  fi
  # The NDK's note: owner "Android", then the API level and, from NDK r14 on,
  # the NDK's version and build number, 64 bytes each.
  set -- "$1" $(section_at "$1" .note.android.ident)
  if [ $# -lt 3 ]; then
    echo "NDK (.note.android.ident): none, not an NDK build"
    return
  fi
  name_size=$(u32 "$1" "$2")
  desc_size=$(u32 "$1" $(($2 + 4)))
  desc=$(($2 + 12 + (name_size + 3) / 4 * 4))
  ndk="API level $(u32 "$1" "$desc")"
  if [ "$desc_size" -ge 132 ]; then
    ndk="$ndk, NDK $(text "$1" $((desc + 4)) 64), build $(text "$1" $((desc + 68)) 64)"
  fi
  echo "NDK (.note.android.ident): $ndk"
}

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
toolchain_record "$stage/jni/arm64-v8a/libvlix_redavivu.so" >"$stage/toolchain.txt"
[ -z "$license_entry" ] || cp "$license_file" "$stage/$license_entry"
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
mkdir -p "$release_dir" "$tmp/sources-jar" "$tmp/symbols/arm64-v8a"
cp "$out" "$base.aar"
cp -R "$root/java/src/main/java/." "$tmp/sources-jar/"
if [ -n "$license_entry" ]; then
  cp "$license_file" "$tmp/sources-jar/$license_entry"
  cp "$license_file" "$tmp/javadoc/$license_entry"
fi
zip_dir "$base-sources.jar" "$tmp/sources-jar"
zip_dir "$base-javadoc.jar" "$tmp/javadoc"
# The layout of Play Console's and crash reporters' native debug symbols.
cp "$so" "$tmp/symbols/arm64-v8a/libvlix_redavivu.so"
zip_dir "$base-native-debug-symbols.zip" "$tmp/symbols"
cp "$stage/toolchain.txt" "$base-toolchain.txt"

xml() {
  printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'
}
# element INDENT NAME VALUE: one element, nothing for an empty value.
element() {
  [ -z "$3" ] || printf '%s<%s>%s</%s>\n' "$1" "$2" "$(xml "$3")" "$2"
}
# The POM's url, licenses, developers and scm: what the metadata file fills.
pom_metadata() {
  element "  " url "$(meta_one url)"
  license_name=$(meta_one license.name)
  license_url=$(meta_one license.url)
  if [ -n "$license_name$license_url" ]; then
    printf '  <licenses>\n    <license>\n'
    element "      " name "$license_name"
    element "      " url "$license_url"
    printf '    </license>\n  </licenses>\n'
  fi
  developers=$(meta developer)
  if [ -n "$developers" ]; then
    echo "  <developers>"
    echo "$developers" | while IFS= read -r developer; do
      echo "    <developer>"
      element "      " name "$(echo "$developer" | sed 's/[[:space:]]*<.*//')"
      element "      " email "$(echo "$developer" | sed -n 's/.*<\(.*\)>.*/\1/p')"
      echo "    </developer>"
    done
    echo "  </developers>"
  fi
  scm=$(meta_one scm.connection)$(meta_one scm.developerConnection)$(meta_one scm.url)
  if [ -n "$scm" ]; then
    echo "  <scm>"
    element "    " connection "$(meta_one scm.connection)"
    element "    " developerConnection "$(meta_one scm.developerConnection)"
    element "    " url "$(meta_one scm.url)"
    echo "  </scm>"
  fi
}
# Without metadata, no empty line where it would go.
sed '/^$/d' >"$base.pom" <<POM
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
$(pom_metadata)
</project>
POM
if [ -n "$signing_key" ]; then
  for suffix in .aar .pom -sources.jar -javadoc.jar -native-debug-symbols.zip -toolchain.txt; do
    file=$base$suffix
    gpg --batch --yes --armor --local-user "$signing_key" --detach-sign --output "$file.asc" "$file" ||
      fail "gpg could not sign $file with $signing_key"
  done
fi
for file in "$release_dir"/*; do
  for sum in md5 sha1 sha256; do
    "${sum}sum" <"$file" | cut -d' ' -f1 >"$file.$sum"
  done
done

echo "$out ($(wc -c <"$out") bytes, release $version)"
echo "unstripped library: $symbols/libvlix_redavivu.so"
echo "Maven publication: $release_dir"
if [ -n "$signing_key" ]; then
  echo "signed with $signing_key"
else
  echo "not signed (no --sign KEY nor REDAVIVU_SIGNING_KEY)"
fi
if ! $release; then
  empty=$(for field in $meta_fields; do [ -n "$(meta "$field")" ] || printf ' %s' "$field"; done)
  [ -z "$empty" ] || echo "not for a public repository (--release refuses it): empty in $metadata:$empty"
fi
