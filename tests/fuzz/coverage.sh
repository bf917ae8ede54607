#!/bin/sh
# Line coverage of jni/ by the fuzz targets over their corpora, from clang's
# source coverage: builds the targets again with -fprofile-instr-generate
# -fcoverage-mapping in a tree of their own, runs each one once over its
# corpus (-runs=0), and prints llvm-cov's line figures for jni/, per target
# and for all of them together, then the exported functions no target
# reached.
#   tests/fuzz/coverage.sh <coverage-build-dir> <corpus-root> [source-dir]
# <corpus-root>/<target>/ holds each target's corpus; targets without one are
# left out. The source tree defaults to this one.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1
corpora=$2
src=${3:-$(cd "$here/../.." && pwd)}
jobs=${JOBS:-4}
profdata=${LLVM_PROFDATA:-llvm-profdata-14}
cov=${LLVM_COV:-llvm-cov-14}
flags="-fprofile-instr-generate -fcoverage-mapping"

cmake -S "$src" --preset fuzz -B "$build" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate \
  -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate >"$build.configure.log"
cmake --build "$build" --target redavivu_fuzzers -j"$jobs" >"$build.build.log"

bin=$build/tests/fuzz
library=$(find "$build/jni" -name 'libvlix_redavivu.so' | head -n 1)
profiles=$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=""
for corpus in "$corpora"/*/; do
  target=$(basename "$corpus")
  [ -x "$bin/fuzz_$target" ] || continue
  LLVM_PROFILE_FILE="$profiles/$target.profraw" ASAN_OPTIONS=detect_leaks=0 \
    "$bin/fuzz_$target" -runs=0 "$corpus" >"$profiles/$target.log" 2>&1
  "$profdata" merge -sparse "$profiles/$target.profraw" -o "$profiles/$target.profdata"
  printf '%-16s %s inputs  ' "$target" "$(find "$corpus" -type f | wc -l)"
  "$cov" report "$bin/fuzz_$target" -object "$library" -instr-profile "$profiles/$target.profdata" \
    "$src/jni" | awk '$1 == "TOTAL" { printf "jni/ lines %s (%d of %d)\n", $10, $8 - $9, $8 }'
  objects="$objects -object $bin/fuzz_$target"
done
"$profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
# shellcheck disable=SC2086 # one -object per target
"$cov" report "$library" $objects -instr-profile "$profiles/all.profdata" "$src/jni" \
  >"$profiles/report.txt"
echo "all targets, jni/ lines per file:"
awk 'NR > 2 && NF >= 10 { printf "  %-60s %8s (%d of %d)\n", $1, $10, $8 - $9, $8 }' \
  "$profiles/report.txt" | sed "s|$src/||"
# shellcheck disable=SC2086
"$cov" export -format=lcov "$library" $objects -instr-profile "$profiles/all.profdata" \
  "$src/jni" >"$profiles/all.lcov"
sed -n 's/^FNDA:\([1-9][0-9]*\),//p' "$profiles/all.lcov" | sort -u >"$profiles/reached"
grep -E '^(Java_|JNI_|Audio)' "$src/tests/exported_symbols.txt" | sort -u >"$profiles/exported"
unreached=$(comm -23 "$profiles/exported" "$profiles/reached")
echo "exported functions reached: $(comm -12 "$profiles/exported" "$profiles/reached" | wc -l) of $(wc -l <"$profiles/exported")"
[ -z "$unreached" ] || printf 'not reached:\n%s\n' "$unreached"
