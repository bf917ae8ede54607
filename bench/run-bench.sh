#!/bin/sh
# Builds the benchmarks in a release tree of their own and runs the named
# suites (every suite without arguments, or with "all") in one Java VM
# without -Xcheck:jni, printing the machine and one table of every row.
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
  vlix_redavivu >/dev/null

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
export LD_LIBRARY_PATH="$BENCH_LIBRARY_PATH${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
status=0
"$BENCH_JAVA" -Djava.library.path="$BENCH_LIBRARY_PATH" -cp "$BENCH_CLASSPATH" \
  com.qvsdk.bench.BenchMain "$@" || status=$?
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
