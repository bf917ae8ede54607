#!/bin/sh
# scripts/check-app-libs.sh on synthetic libraries, each case with exactly the
# problem lines it must print (and exit 1), or none (and exit 0):
#   - a library whose LOAD segments are aligned to 4 KiB;
#   - one that needs libc++_shared.so, alone and with it given;
#   - an x86-64 library in the arm64-v8a folder;
#   - an APK with one stored library at a 16 KiB offset, one stored off it
#     and one compressed;
#   - the project's own AAR with the engine libraries beside it: clean (it is
#     the glibc cross build, so with the test-only option that takes glibc's
#     libraries for platform ones).
#   check_app_libs.sh <source dir> <work dir> <project AAR> <engine lib dir>
set -eu
src=$1
work=$2
aar=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
engines=$(cd "$4" && pwd)
check=$src/scripts/check-app-libs.sh
fail() {
  echo "check_app_libs: $*" >&2
  exit 1
}
cc=aarch64-linux-gnu-gcc

rm -rf "$work"
mkdir -p "$work"
cd "$work"
printf 'int f(void) { return 0; }\n' >f.c
# so OUT SONAME COMPILER PAGE [LIBS...]: a shared library with that soname,
# LOAD alignment and DT_NEEDED.
so() {
  out=$1 soname=$2 compiler=$3 page=$4
  shift 4
  mkdir -p "$(dirname "$out")"
  $compiler -shared -nostdlib -fPIC -Wl,-soname,"$soname" -Wl,-z,max-page-size="$page" \
    -Wl,-z,common-page-size="$page" -o "$out" f.c -Wl,--no-as-needed "$@"
}
so stubs/libc.so libc.so $cc 16384
so stubs/libc++_shared.so libc++_shared.so $cc 16384

# expect NAME STATUS ARGS... (then the problem lines on stdin, without "problem: ").
expect() {
  name=$1 status=$2
  shift 2
  sed 's/^/problem: /' >"$name.expected"
  set +e
  "$check" "$@" >"$name.out" 2>"$name.err"
  got=$?
  set -e
  grep '^problem: ' "$name.out" >"$name.problems" || true
  if [ "$got" -ne "$status" ] || ! diff -u "$name.expected" "$name.problems"; then
    cat "$name.out" "$name.err" >&2
    fail "$name: exit status $got (expected $status), or other problems than expected"
  fi
  echo "$name: as expected ($(wc -l <"$name.problems") problem lines)"
}

so four_k/arm64-v8a/libfour.so libfour.so $cc 4096 stubs/libc.so
expect aligned_4k 1 four_k <<'PROBLEMS'
arm64-v8a/libfour.so: LOAD segments aligned to 4096 bytes, below 16 KiB: devices with 16 KiB pages cannot load it (relink with -Wl,-z,max-page-size=16384)
PROBLEMS

so needs/arm64-v8a/libuser.so libuser.so $cc 16384 stubs/libc++_shared.so stubs/libc.so
expect missing_needed 1 needs <<'PROBLEMS'
arm64-v8a/libuser.so: needs libc++_shared.so, which neither the libraries given nor Android's platform (API 21) provide
PROBLEMS
mkdir -p runtime/arm64-v8a
cp stubs/libc++_shared.so runtime/arm64-v8a/
expect needed_given 0 needs runtime </dev/null

so other/arm64-v8a/libhost.so libhost.so cc 16384
expect other_abi 1 other <<'PROBLEMS'
arm64-v8a/libhost.so: a library for x86_64, not arm64-v8a
PROBLEMS

# An APK: a stored file whose size puts the next entry's data at 16 KiB (each
# local header is 30 bytes and the name; zip -X writes no extra field), then
# that library stored, one more stored after it, and one compressed.
mkdir -p apk/lib/arm64-v8a apk/assets
for lib in good bad zipped; do
  so "apk/lib/arm64-v8a/lib$lib.so" "lib$lib.so" $cc 16384 stubs/libc.so
done
good=lib/arm64-v8a/libgood.so
bad=lib/arm64-v8a/libbad.so
pad=$((16384 - (30 + 10 + 30 + ${#good})))
head -c "$pad" /dev/zero >apk/assets/pad
(cd apk && zip -q -X -D -0 ../app.apk assets/pad "$good" "$bad" &&
  zip -q -X -D -9 ../app.apk lib/arm64-v8a/libzipped.so)
bad_offset=$((16384 + $(wc -c <"apk/$good") + 30 + ${#bad}))
expect apk 1 app.apk <<PROBLEMS
lib/arm64-v8a/libbad.so: stored in the APK at offset $bad_offset, not a multiple of 16 KiB (zipalign -P 16)
PROBLEMS
grep -qx 'lib/arm64-v8a/libgood.so: stored at offset 16384, 16 KiB-aligned' apk.out ||
  fail "the aligned entry was not found at 16384: $(cat apk.out)"

# The project's own AAR, with the engines the app adds beside it.
mkdir -p engines/arm64-v8a
cp "$engines"/*.so engines/arm64-v8a/
expect project_aar 0 --test-only-glibc-build-cannot-run-on-device "$aar" engines </dev/null
