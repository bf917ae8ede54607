#!/bin/sh
# Builds the bridge alone, as the Android NDK path does, for AArch64 against
# the engine and log libraries of a directory (here the substitutes of the
# AArch64 test build), then checks the shipped shape of the library.
#   bridge_only_build.sh <source dir> <build dir> <engine lib dir> [jobs]
set -eu
src=$1
build=$2
libs=$3
jobs=${4:-2}
mkdir -p "$libs.flat"
cp "$libs"/substitutes/engine/libvlix_audiosdk.so "$libs"/substitutes/log/liblog.so "$libs.flat"/
cmake -S "$src" --preset bridge_only_aarch64 -B "$build" -DREDAVIVU_ENGINE_LIB_DIR="$libs.flat"
cmake --build "$build" -j"$jobs"
"$src/tests/check_library.sh" "$build/jni/redavivu/libvlix_redavivu.so" \
  "$src/tests/exported_symbols.txt" aarch64-linux-gnu-nm aarch64-linux-gnu-readelf \
  aarch64-linux-gnu-strip "$src" "$build" "$libs.flat"
