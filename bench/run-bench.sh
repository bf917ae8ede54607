#!/bin/sh
# Builds the benchmarks in a release tree of their own and runs the named
# suites (every suite without arguments, or with "all") without -Xcheck:jni,
# in a Java VM per build of the library (the default and the attach-once
# build, alternating: default, attach-once, default, attach-once), printing
# the machine and one table of every row per VM.
#
#   bench/run-bench.sh [all | suite...]    suites: proxy data upcalls
#   BENCH_BUILD_DIR=<dir>  build tree (default: $TMPDIR/redavivu-bench)
#   BENCH_JOBS=<n>         parallel build jobs (default: the usable cores)
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BENCH_BUILD_DIR:-${TMPDIR:-/tmp}/redavivu-bench}
jobs=${BENCH_JOBS:-$(nproc)}

"$source_dir/scripts/setup.sh" bench

cmake -S "$source_dir" --preset bench -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$jobs" --target redavivu_bench redavivu_bench_classes \
  vlix_redavivu vlix_redavivu_attach_once >/dev/null

. "$build_dir/bench/bench-env.sh"
if [ "$BENCH_BUILD_TYPE" != Release ]; then
  echo "run-bench: $build_dir is a $BENCH_BUILD_TYPE tree, not Release" >&2
  exit 1
fi

lscpu_field() { lscpu | sed -n "s/^$1: *//p" | head -n 1; }
echo "Machine: $(lscpu_field 'Model name'), $(nproc) CPUs online of $(lscpu_field 'CPU(s)')" \
  "($(lscpu_field 'Thread(s) per core') thread(s) per core), $(uname -sr)"
echo "Compiler: $BENCH_COMPILER"
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# One VM per build of the library: the default build, then the attach-once
# build (REDAVIVU_ATTACH_ONCE), alternating twice so that drift of the machine
# touches both alike. A VM loads one build only: they share the file name.
status=0
run_vm() { # <title> <library path> <attach-once: true|false> <suite>...
  title=$1 path=$2 once=$3
  shift 3
  echo
  echo "## $title"
  LD_LIBRARY_PATH="$path${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$BENCH_JAVA" -Djava.library.path="$path" -Dredavivu.attachOnce="$once" \
    -cp "$BENCH_CLASSPATH" com.qvsdk.bench.BenchMain "$@" || status=$?
}
run_vm "Default build" "$BENCH_LIBRARY_PATH" false "$@"
for round in 1 2; do
  run_vm "Attach-once build, round $round" "$BENCH_ATTACH_ONCE_LIBRARY_PATH" true "$@"
  if [ "$round" = 1 ]; then
    run_vm "Default build, round 2" "$BENCH_LIBRARY_PATH" false "$@"
  fi
done
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
