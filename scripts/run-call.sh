#!/bin/sh
# The main job: builds the library with the substitute engine and runs the
# demo in a Java VM.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target demo_jar vlix_redavivu >/dev/null
exec "$build/tests/jvm/run-demo.sh" "$@"
