#!/bin/sh
# Installs what one command needs beyond the machine image (Debian 12).
# Idempotent: apt-get runs only when something is missing.
#   scripts/setup.sh call    the main job (scripts/run-call.sh)
#   scripts/setup.sh test    the test command (scripts/test.sh)
#   scripts/setup.sh bench   the benchmarks (bench/run-all.sh)
set -eu

# The bridge (linked with lld, as the NDK links it), the substitutes and the demo.
call_packages="cmake make g++ lld openjdk-17-jdk-headless"
# The tests, beyond the main job; one line per level or tool.
test_packages="
  googletest libgtest-dev libgmock-dev junit5
  clang libclang-rt-14-dev
  android-libnativehelper-dev android-liblog-dev
  g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user
  clang-format
  proguard-cli
  maven
  gnupg
  zip unzip
"

case "${1:-}" in
  call) packages=$call_packages ;;
  test) packages="$call_packages $test_packages" ;;
  # The main job's build, in Release; the cross compiler for the size table
  # (bench/library-size.sh).
  bench) packages="$call_packages g++-aarch64-linux-gnu binutils-aarch64-linux-gnu" ;;
  *)
    echo "usage: $0 call|test|bench" >&2
    exit 2
    ;;
esac

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

# The JVM suite on AArch64 runs Debian's arm64 JRE, which the test command
# downloads with an apt of its own, in the build tree
# (tests/jvm/levels/prepare_arm64_jdk.sh): the machine's package
# architectures stay as they are.
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update -qq
  echo "installing:$missing"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
