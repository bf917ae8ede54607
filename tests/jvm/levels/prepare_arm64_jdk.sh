#!/bin/sh
# Prepares the root in which Debian's arm64 OpenJDK 17 runs under
# qemu-aarch64 (qemu-aarch64 -L <root>): the JRE and zlib unpacked from
# Debian's arm64 packages, with the cross toolchain's AArch64 C and C++
# runtime (what the AArch64 test build links against) in <root>/lib.
# Cached: nothing is done while <root> holds the same package versions.
#   prepare_arm64_jdk.sh <root>
# Needs dpkg's arm64 architecture and its package lists, which
# `scripts/setup.sh test` adds.
set -eu
root=$1
packages="openjdk-17-jre-headless:arm64 zlib1g:arm64"
runtime=/usr/aarch64-linux-gnu/lib

versions=""
for p in $packages; do
  v=$(apt-cache policy "$p" | sed -n 's/^ *Candidate: *//p')
  if [ -z "$v" ] || [ "$v" = "(none)" ]; then
    echo "prepare_arm64_jdk: no package $p; run scripts/setup.sh test" >&2
    exit 1
  fi
  versions="$versions $p=$v"
done
versions="$versions runtime=$(dpkg-query -W -f='${Package}=${Version} ' libc6-arm64-cross libstdc++6-arm64-cross)"
if [ -f "$root/.prepared" ] && [ "$(cat "$root/.prepared")" = "$versions" ]; then
  echo "arm64 JDK root up to date: $root"
  exit 0
fi

work="$root.new"
rm -rf "$work" "$root"
mkdir -p "$work/debs" "$work/root/lib"
# shellcheck disable=SC2086 # one package a word
(cd "$work/debs" && apt-get download $packages)
for deb in "$work"/debs/*.deb; do
  dpkg-deb -x "$deb" "$work/root"
done
cp -a "$runtime"/*.so* "$work/root/lib/"
echo "$versions" >"$work/root/.prepared"
mv "$work/root" "$root"
rm -rf "$work"
echo "arm64 JDK root prepared: $root"
