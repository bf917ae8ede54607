#!/bin/sh
# Prepares the root in which Debian's arm64 OpenJDK 17 runs under
# qemu-aarch64 (qemu-aarch64 -L <root>): the JRE and zlib unpacked from
# Debian's arm64 packages, with the cross toolchain's AArch64 C and C++
# runtime (what the AArch64 test build links against) in <root>/lib.
#
# The packages come through an apt of its own in <root>.apt, removed once
# done: the machine's sources (/etc/apt), with its own package lists, cache
# and an empty dpkg status, for arm64 alone. The machine's apt state and dpkg's architectures
# are neither read nor changed, and nothing needs root.
#
# Prepared once: while <root> holds what the same cross runtime gave, nothing
# is done (remove <root> and <root>.apt for Debian's newest JRE).
#   prepare_arm64_jdk.sh <root>
set -eu
root=$1
packages="openjdk-17-jre-headless zlib1g"
runtime=/usr/aarch64-linux-gnu/lib
apt=$root.apt

runtime_versions="runtime=$(dpkg-query -W -f='${Package}=${Version} ' libc6-arm64-cross libstdc++6-arm64-cross)"
if [ -f "$root/.prepared" ] && [ "$(head -n1 "$root/.prepared")" = "$runtime_versions" ]; then
  echo "arm64 JDK root up to date: $root"
  exit 0
fi

rm -rf "$apt"
mkdir -p "$apt/state/lists/partial" "$apt/cache/archives/partial"
: >"$apt/state/status"
set -- -o Dir::State="$apt/state" -o Dir::State::status="$apt/state/status" \
  -o Dir::Cache="$apt/cache" -o APT::Architecture=arm64 -o APT::Architectures=arm64 \
  -o APT::Sandbox::User="$(id -un)" -o Acquire::Languages=none
apt-get -qq "$@" update
versions=""
for p in $packages; do
  v=$(apt-cache "$@" policy "$p" | sed -n 's/^ *Candidate: *//p')
  if [ -z "$v" ] || [ "$v" = "(none)" ]; then
    echo "prepare_arm64_jdk: the machine's apt sources have no arm64 package $p" >&2
    exit 1
  fi
  versions="$versions $p=$v"
done

work="$root.new"
rm -rf "$work" "$root"
mkdir -p "$work/debs" "$work/root/lib"
# shellcheck disable=SC2086 # one package a word
(cd "$work/debs" && apt-get -q "$@" download $packages)
for deb in "$work"/debs/*.deb; do
  dpkg-deb -x "$deb" "$work/root"
done
cp -a "$runtime"/*.so* "$work/root/lib/"
printf '%s\n%s\n' "$runtime_versions" "arm64 packages:$versions" >"$work/root/.prepared"
mv "$work/root" "$root"
rm -rf "$work" "$apt"
echo "arm64 JDK root prepared: $root ($versions )"
