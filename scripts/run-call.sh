#!/bin/sh
# The main job: builds the bridge, the substitute engine and the demo, and runs
# one simulated call in a Java VM. Arguments go to the demo (--help lists them).
# BUILD_DIR names the build directory (default: build).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
mkdir -p "$build"
log="$build/run-call-build.log"
if [ ! -x "$build/tests/jvm/run-demo.sh" ]; then
  echo "building in $build (log: $log)"
fi
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j"$(nproc)" --target call_demo; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run-call: the build failed (log: $log)" >&2
  exit 1
fi
exec "$build/tests/jvm/run-demo.sh" "$@"
