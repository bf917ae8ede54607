#!/bin/sh
# The main job: builds the bridge, the substitute engine and the demo, and runs
# one simulated call in a Java VM. Arguments go to the demo (--help lists them).
# BUILD_DIR names the build directory (default: build); JOBS the number of
# parallel build jobs (default: the cores this process may use).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
"$root/scripts/setup.sh" call
mkdir -p "$build"
log="$build/run-call-build.log"
if [ ! -x "$build/java/run-demo.sh" ]; then
  echo "building in $build (log: $log)"
fi
# A new tree gets the demo's configuration, without the tests; a tree that
# has them already (scripts/test.sh) keeps them.
configure() {
  if [ -f "$build/CMakeCache.txt" ]; then
    cmake "$build"
  else
    cmake -S "$root" --preset demo -B "$build"
  fi
}
if ! { configure && cmake --build "$build" -j"$jobs" --target call_demo; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run-call: the build failed (log: $log)" >&2
  exit 1
fi
exec "$build/java/run-demo.sh" "$@"
