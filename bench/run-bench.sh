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
#
# Against an older library, in the same invocation (the default builds):
#   BENCH_BASELINE=<rev>   also builds the benchmarks of git revision <rev>
#                          (its files, in <build dir>-baseline/<commit>/src) and
#                          runs the VMs of the two trees by turns, this tree's
#                          first in odd rounds, the baseline's in even ones;
#                          then one table of each bridge row's own ns per
#                          round, this tree's next to the baseline's
#   BENCH_ROUNDS=<n>       rounds of the two VMs (default 2)
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BENCH_BUILD_DIR:-${TMPDIR:-/tmp}/redavivu-bench}
jobs=${BENCH_JOBS:-$(nproc)}
rounds=${BENCH_ROUNDS:-2}

"$source_dir/scripts/setup.sh" bench

# build_tree <source dir> <build dir> [target...]: the benchmarks, the
# default library and the targets named.
build_tree() {
  source=$1
  tree=$2
  shift 2
  cmake -S "$source" --preset bench -B "$tree" >/dev/null
  cmake --build "$tree" -j"$jobs" --target redavivu_bench redavivu_bench_classes \
    vlix_redavivu "$@" >/dev/null
  if ! grep -qx "BENCH_BUILD_TYPE='Release'" "$tree/bench/bench-env.sh"; then
    echo "run-bench: $tree is not a Release tree" >&2
    exit 1
  fi
}

# run_vm <build dir> <library path variable> <attach-once: true|false>
#        <suite>...: one VM on that build of the tree's library. A VM loads
# one build only: they share the file name.
run_vm() {
  (
    . "$1/bench/bench-env.sh"
    eval "path=\$$2"
    once=$3
    shift 3
    echo "Compiler: $BENCH_COMPILER"
    echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    status=0
    LD_LIBRARY_PATH="$path${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
      "$BENCH_JAVA" -Djava.library.path="$path" -Dredavivu.attachOnce="$once" \
      -cp "$BENCH_CLASSPATH" com.qvsdk.bench.BenchMain "$@" || status=$?
    echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit "$status"
  )
}

if [ -z "${BENCH_BASELINE:-}" ]; then
  build_tree "$source_dir" "$build_dir" vlix_redavivu_attach_once
else
  build_tree "$source_dir" "$build_dir"
fi

lscpu_field() { lscpu | sed -n "s/^$1: *//p" | head -n 1; }
echo "Machine: $(lscpu_field 'Model name'), $(nproc) CPUs online of $(lscpu_field 'CPU(s)')" \
  "($(lscpu_field 'Thread(s) per core') thread(s) per core), $(uname -sr)"

if [ -z "${BENCH_BASELINE:-}" ]; then
  # The default build, then the attach-once build (REDAVIVU_ATTACH_ONCE),
  # alternating twice so that drift of the machine touches both alike.
  status=0
  echo
  echo "## Default build"
  run_vm "$build_dir" BENCH_LIBRARY_PATH false "$@" || status=$?
  for round in 1 2; do
    echo
    echo "## Attach-once build, round $round"
    run_vm "$build_dir" BENCH_ATTACH_ONCE_LIBRARY_PATH true "$@" || status=$?
    if [ "$round" = 1 ]; then
      echo
      echo "## Default build, round 2"
      run_vm "$build_dir" BENCH_LIBRARY_PATH false "$@" || status=$?
    fi
  done
  exit "$status"
fi

commit=$(git -C "$source_dir" rev-parse --verify "$BENCH_BASELINE^{commit}")
baseline_dir=$build_dir-baseline/$commit
if [ ! -d "$baseline_dir/src" ]; then
  rm -rf "$baseline_dir/src.partial"
  mkdir -p "$baseline_dir/src.partial"
  git -C "$source_dir" archive "$commit" | tar -x -C "$baseline_dir/src.partial"
  mv "$baseline_dir/src.partial" "$baseline_dir/src"
fi
build_tree "$baseline_dir/src" "$baseline_dir/build"

this_tree="this tree ($(git -C "$source_dir" describe --always --dirty 2>/dev/null || echo "$source_dir"))"
short=$(git -C "$source_dir" rev-parse --short "$commit")
baseline="baseline $BENCH_BASELINE"
case "$commit" in "$BENCH_BASELINE"*) ;; *) baseline="$baseline ($short)" ;; esac
runs=$build_dir/runs
rm -rf "$runs"
mkdir -p "$runs"
# run_labelled <this|baseline> <round> <suite...>
run_labelled() {
  which=$1
  round=$2
  shift 2
  if [ "$which" = this ]; then tree=$build_dir label=$this_tree; else tree=$baseline_dir/build label=$baseline; fi
  echo
  echo "## $label, round $round"
  run_vm "$tree" BENCH_LIBRARY_PATH false "$@" | tee "$runs/$which-$round.txt"
  if ! grep -q '^| Id |' "$runs/$which-$round.txt"; then
    echo "run-bench: the VM of the $label printed no table" >&2
    exit 1
  fi
}
round=1
while [ "$round" -le "$rounds" ]; do
  if [ $((round % 2)) -eq 1 ]; then
    run_labelled this "$round" "$@"
    run_labelled baseline "$round" "$@"
  else
    run_labelled baseline "$round" "$@"
    run_labelled this "$round" "$@"
  fi
  round=$((round + 1))
done

# The bridge rows of every run: each row's own ns by round in either tree,
# next to the medians of its first floor, and the difference of the two
# trees' medians of own ns (a slow spell in one round moves a median less
# than a mean).
echo
echo "## Bridge's own ns by round: $this_tree against $baseline"
echo
echo "| Id | Path | first floor | floor, this tree | floor, baseline" \
  "| own ns, this tree | own ns, baseline | this tree - baseline, medians |"
echo "|---|---|---|---:|---:|---:|---:|---:|"
args=""
round=1
while [ "$round" -le "$rounds" ]; do
  args="$args which=this $runs/this-$round.txt which=baseline $runs/baseline-$round.txt"
  round=$((round + 1))
done
# shellcheck disable=SC2086 # awk operands: assignments and files
awk -F' [|] ' '
  function trimmed(text) { gsub(/^ +| *[|]? *$/, "", text); return text }
  function add(list, text) { return list (list == "" ? "" : " / ") text }
  function median(key,    n, i, j, v, sorted) {
    n = count[key]
    for (i = 1; i <= n; i++) sorted[i] = own[key, i]
    for (i = 2; i <= n; i++) {
      v = sorted[i]
      for (j = i - 1; j >= 1 && sorted[j] > v; j--) sorted[j + 1] = sorted[j]
      sorted[j + 1] = v
    }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  $1 ~ /^[|] [FB][0-9]+$/ {
    id = substr($1, 3)
    floorMedians[id, which] = add(floorMedians[id, which], trimmed($3))
    if (id ~ /^F/) next
    if (!(id in path)) {
      order[++rows] = id
      path[id] = $2
      split($5, floors, " ")
      floor[id] = floors[1]
    }
    text = trimmed($8)
    values[id, which] = add(values[id, which], text)
    gsub(/,/, "", text)
    own[id SUBSEP which, ++count[id SUBSEP which]] = text + 0
  }
  END {
    for (i = 1; i <= rows; i++) {
      id = order[i]
      f = floor[id]
      printf "| %s | %s | %s | %s | %s | %s | %s | %.1f |\n", id, path[id], f,
             floorMedians[f, "this"], floorMedians[f, "baseline"], values[id, "this"],
             values[id, "baseline"], median(id SUBSEP "this") - median(id SUBSEP "baseline")
    }
  }' $args
