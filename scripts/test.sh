#!/bin/sh
# Builds everything and runs every test: unit tests over the fake JNI, JVM
# tests under -Xcheck:jni, the sanitizer and cross builds. Builds and tests
# run at the number of cores this process may use (JOBS overrides it).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
"$root/scripts/setup.sh" test
cmake -S "$root" --preset host -B "$build"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" "$@"
