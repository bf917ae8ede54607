#!/bin/sh
# Installs what the build and the tests need beyond the machine image
# (Debian 12). Idempotent: apt-get runs only when something is missing.
set -eu
packages="cmake g++ clang libclang-rt-14-dev make openjdk-17-jdk-headless junit5 googletest \
libgtest-dev libgmock-dev libbenchmark-dev android-libnativehelper-dev android-liblog-dev \
g++-aarch64-linux-gnu qemu-user binutils-aarch64-linux-gnu clang-format proguard-cli"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
