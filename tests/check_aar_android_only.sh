#!/bin/sh
# scripts/package-aar.sh packages Android builds only. Refused, each with its
# reason and no archive written: the glibc cross build (without the test-only
# option), and Android-like libraries that each lack one mark of an NDK build
# (bionic's NEEDED libc.so, no glibc symbol versions, .note.android.ident).
# Accepted without the option: a library with all three, made here with the
# cross compiler against a stub libc.so, the note added with objcopy.
#   check_aar_android_only.sh <source dir> <glibc bridge-only build dir> <work dir> <version>
set -eu
src=$1
glibc_build=$2
work=$3
version=$4
fail() {
  echo "check_aar_android_only: $*" >&2
  exit 1
}
cc=aarch64-linux-gnu-gcc

rm -rf "$work"
mkdir -p "$work/stubs"
cd "$work"
printf 'int stub_call(void) { return 0; }\n' >stubs/libc.c
printf 'GLIBC_2.17 { global: stub_call; local: *; };\n' >stubs/glibc.map
# Stub C libraries: bionic's name, glibc's name, bionic's name with a glibc symbol version.
mkdir -p stubs/bionic stubs/glibc stubs/versioned
$cc -shared -nostdlib -fPIC -Wl,-soname,libc.so -o stubs/bionic/libc.so stubs/libc.c
$cc -shared -nostdlib -fPIC -Wl,-soname,libc.so.6 -o stubs/glibc/libc.so stubs/libc.c
$cc -shared -nostdlib -fPIC -Wl,-soname,libc.so -Wl,--version-script,stubs/glibc.map \
  -o stubs/versioned/libc.so stubs/libc.c
printf 'const char version[] = "libvlix_redavivu version %s";\nint stub_call(void);\nint f(void) { return stub_call() + version[0]; }\n' \
  "$version" >bridge.c
# The NDK's note: owner "Android", type 1, the API level (21); from NDK r14
# on also the NDK's version and build number, 64 bytes each.
printf '\010\0\0\0\004\0\0\0\001\0\0\0Android\0\025\0\0\0' >android-ident.note
{
  printf '\010\0\0\0\204\0\0\0\001\0\0\0Android\0\025\0\0\0r27c'
  head -c 60 /dev/zero
  printf '12479018'
  head -c 56 /dev/zero
} >ndk-ident.note

# fake_build <name> <stub libc dir> <note: yes|no|ndk>: a bridge-only build directory holding the library.
fake_build() {
  mkdir -p "$1/jni/redavivu"
  $cc -shared -nostdlib -fPIC -Wl,-soname,libvlix_redavivu.so -o "$1/jni/redavivu/libvlix_redavivu.so" \
    bridge.c "$2/libc.so"
  case $3 in
    yes) note=android-ident.note ;;
    ndk) note=ndk-ident.note ;;
    *) note="" ;;
  esac
  if [ -n "$note" ]; then
    aarch64-linux-gnu-objcopy --add-section .note.android.ident="$note" \
      "$1/jni/redavivu/libvlix_redavivu.so"
  fi
  cat >"$1/CMakeCache.txt" <<CACHE
REDAVIVU_BRIDGE_ONLY:BOOL=ON
REDAVIVU_VERSION:INTERNAL=$version
CMAKE_STRIP:FILEPATH=$(command -v aarch64-linux-gnu-strip)
CMAKE_READELF:FILEPATH=$(command -v aarch64-linux-gnu-readelf)
CACHE
  echo "$work/$1"
}

# refused <build dir> <expected reason>...
refused() {
  build=$1
  shift
  if "$src/scripts/package-aar.sh" -o "$work/refused/redavivu.aar" "$build" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    fail "$build was packaged"
  fi
  grep -q "is not an Android build; no device could load it" "$work/log" ||
    { cat "$work/log" >&2; fail "$build: refused without saying why"; }
  for reason in "$@"; do
    grep -qF "$reason" "$work/log" || { cat "$work/log" >&2; fail "$build: refused, but not for: $reason"; }
  done
  [ ! -e "$work/refused/redavivu.aar" ] || fail "$build: refused, yet an archive was written"
  echo "refused as expected: $build"
}

refused "$glibc_build" "libc.so.6" "GLIBC_2.17" "no .note.android.ident"
refused "$(fake_build no_note stubs/bionic no)" "no .note.android.ident"
refused "$(fake_build glibc_libc stubs/glibc yes)" "does not link bionic's libc.so"
refused "$(fake_build glibc_versions stubs/versioned yes)" "glibc's symbol versions GLIBC_2.17"

android=$(fake_build android stubs/bionic yes)
"$src/scripts/package-aar.sh" -o "$work/android/redavivu.aar" "$android" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; fail "the Android-like library was refused"; }
if grep -q 'test-only' "$work/log"; then
  fail "the Android-like library was packaged as a test-only build"
fi
jar tf "$work/android/redavivu.aar" | grep -qx 'jni/arm64-v8a/libvlix_redavivu.so' || fail "no library in the archive"
echo "Android-like library packaged: $work/android/redavivu.aar"

# The toolchain record reads the NDK's note, in its short and its long form.
ndk=$(fake_build android_ndk stubs/bionic ndk)
"$src/scripts/package-aar.sh" -o "$work/android_ndk/redavivu.aar" "$ndk" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; fail "the library with the long NDK note was refused"; }
while read -r build record; do
  (cd "$work/$build" && jar xf redavivu.aar toolchain.txt)
  grep -qx "NDK (.note.android.ident): $record" "$work/$build/toolchain.txt" ||
    { cat "$work/$build/toolchain.txt" >&2; fail "$build: toolchain.txt does not say $record"; }
  echo "$build: $(tail -n1 "$work/$build/toolchain.txt")"
done <<'RECORDS'
android API level 21
android_ndk API level 21, NDK r27c, build 12479018
RECORDS
