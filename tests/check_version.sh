#!/bin/sh
# The release of project(VERSION) reaches every place of this tree that names
# it: the library, stripped as it ships ("libvlix_redavivu version <x.y.z>"),
# SdkVersion.VERSION in the SDK's classes, and the first entry of CHANGELOG.md.
# (The AAR's manifest and the POM: tests/check_aar.sh.)
#   check_version.sh <source dir> <version> <SDK class dir> <library> <strip>
set -eu
src=$1
version=$2
classes=$3
lib=$4
strip=$5
fail() {
  echo "check_version: $*" >&2
  exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$strip" --strip-unneeded -o "$tmp/stripped.so" "$lib"
strings "$tmp/stripped.so" | grep -qx "libvlix_redavivu version $version" ||
  fail "the stripped library does not carry 'libvlix_redavivu version $version'"

constant=$(javap -constants -cp "$classes" com.qvsdk.mobile.SdkVersion | sed -n 's/.* VERSION = "\(.*\)";/\1/p')
[ "$constant" = "$version" ] || fail "SdkVersion.VERSION is '$constant', not $version"

entry=$(grep -m1 '^## ' "$src/CHANGELOG.md" || true)
case $entry in
  "## $version "* | "## $version") ;;
  *) fail "CHANGELOG.md's first entry is '$entry', not $version" ;;
esac
echo "release $version in the library, SdkVersion and CHANGELOG.md"
