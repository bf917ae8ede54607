#!/bin/sh
# The same bytes from any checkout: two copies of the source tree at two
# different paths (of different lengths, one build tree inside its source and
# one outside), each built bridge-only for AArch64 against the same engine
# libraries and packaged with the same SOURCE_DATE_EPOCH (the time of the
# commit, as a rebuild from a release tag has it), publish the same files
# byte for byte: the AAR, the stripped library in it, the unstripped twin,
# the POM, the jars, the symbols zip, the toolchain record and every
# checksum. Neither library names either path, and the log lines still name
# the library's files as jni/redavivu/./<file>.
#   check_reproducible.sh <source dir> <work dir> <engine lib dir> [jobs]
set -eu
src=$1
work=$2
libs=$3
jobs=${4:-2}
fail() {
  echo "check_reproducible: $*" >&2
  exit 1
}
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || fail "$src is no git checkout"
SOURCE_DATE_EPOCH=$(git -C "$src" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

rm -rf "$work"
mkdir -p "$work/engine"
cp "$libs"/substitutes/engine/libvlix_audiosdk.so "$libs"/substitutes/log/liblog.so "$work/engine/"

# copy_tree DEST: the checkout's files as they are now (tracked and new, not ignored).
copy_tree() {
  mkdir -p "$1"
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - -cf -) | tar -xf - -C "$1"
}
# build_and_package SOURCE BUILD: the bridge-only build, packaged into BUILD/out.
build_and_package() {
  mkdir -p "$(dirname "$2")"
  cmake -S "$1" --preset bridge_only_aarch64 -B "$2" -DREDAVIVU_ENGINE_LIB_DIR="$work/engine" \
    >"$2.log" 2>&1 || { cat "$2.log" >&2; fail "configuring $1 failed"; }
  cmake --build "$2" -j"$jobs" >>"$2.log" 2>&1 || { cat "$2.log" >&2; fail "building $1 failed"; }
  "$1/scripts/package-aar.sh" --test-only-glibc-build-cannot-run-on-device \
    -o "$2/out/redavivu.aar" "$2" >>"$2.log" 2>&1 || { cat "$2.log" >&2; fail "packaging $1 failed"; }
}

one=$work/a/redavivu
two=$work/a-clone-at-a-much-longer-path/of/the/same/tree
copy_tree "$one"
copy_tree "$two"
build_and_package "$one" "$one/build-here"
build_and_package "$two" "$work/elsewhere/build"
out1=$one/build-here/out
out2=$work/elsewhere/build/out

[ -n "$(find "$out1/maven" -type f)" ] || fail "nothing published"
diff -r "$out1" "$out2" || fail "the two checkouts' packagings differ"
lib=jni/arm64-v8a/libvlix_redavivu.so
mkdir -p "$work/x1" "$work/x2"
(cd "$work/x1" && jar xf "$out1/redavivu.aar" "$lib")
(cd "$work/x2" && jar xf "$out2/redavivu.aar" "$lib")
cmp "$work/x1/$lib" "$work/x2/$lib" || fail "the stripped libraries differ"
for f in "$one/build-here/jni/redavivu/libvlix_redavivu.so" "$work/x1/$lib"; do
  for dir in "$one" "$two" "$work"; do
    if grep -qF "$dir" "$f"; then
      fail "$f names the path $dir"
    fi
  done
done

# The log lines' file names, from the -fmacro-prefix-map of the build: as the tests expect.
strings "$work/x1/$lib" | grep -E '^jni/redavivu/\./[A-Za-z0-9_]+\.(cpp|h)$' | sort >"$work/log-files"
for file in com_qvsdk_mobile_mediasdk_QVMediaJniProxy.cpp server_list.cpp modified_utf8.cpp; do
  grep -qx "jni/redavivu/\./$file" "$work/log-files" ||
    fail "the log lines do not name jni/redavivu/./$file (found: $(tr '\n' ' ' <"$work/log-files"))"
done
echo "the same bytes from $one and $two:"
(cd "$out1" && find . -type f | LC_ALL=C sort | xargs sha256sum)
