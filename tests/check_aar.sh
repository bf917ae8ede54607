#!/bin/sh
# Packages the AAR from a bridge-only AArch64 build with scripts/package-aar.sh
# and checks it: its exact layout; the manifest, with the release; the keep
# rules as java/consumer-rules.pro; classes.jar as Java 8 class files, the
# same as those of the SDK class directory that the JVM tests run
# (jvm.aar_classes runs them from a jar of it); the library stripped, for
# AArch64, with the shipped exports, dependencies and release; the unstripped
# library beside it with the same build ID and line tables, enough to turn a
# crash report's address into a source line; toolchain.txt, what built the
# library; the POM of the publication, and its symbols zip of the twin; and
# the same bytes when the build is packaged again (later, in another time
# zone).
# The cross build links glibc, so it is packaged with the test-only option.
#   check_aar.sh <source dir> <bridge-only build dir> <output dir> <SDK class dir> <version>
set -eu
src=$1
bridge=$2
out=$3
sdk_classes=$4
version=$5
fail() {
  echo "check_aar: $*" >&2
  exit 1
}
package() {
  "$src/scripts/package-aar.sh" --test-only-glibc-build-cannot-run-on-device -o "$1/redavivu.aar" "$bridge"
}

rm -rf "$out"
package "$out"
aar=$out/redavivu.aar
x=$out/extracted
mkdir -p "$x/aar" "$x/classes"

printf '%s\n' AndroidManifest.xml R.txt classes.jar jni/arm64-v8a/libvlix_redavivu.so \
  proguard.txt toolchain.txt | sort >"$x/expected-entries"
jar tf "$aar" | grep -v '/$' | sort >"$x/entries"
diff -u "$x/expected-entries" "$x/entries" || fail "the archive's entries differ"
(cd "$x/aar" && jar xf "$aar")

grep -q 'package="com.qvsdk.mobile"' "$x/aar/AndroidManifest.xml" || fail "manifest: no package"
grep -q 'android:minSdkVersion="21"' "$x/aar/AndroidManifest.xml" || fail "manifest: no minSdk 21"
grep -q "android:versionName=\"$version\"" "$x/aar/AndroidManifest.xml" || fail "manifest: no versionName $version"
code=$(echo "$version" | awk -F. '{ print $1 * 10000 + $2 * 100 + $3 }')
grep -q "android:versionCode=\"$code\"" "$x/aar/AndroidManifest.xml" || fail "manifest: no versionCode $code"
cmp "$src/java/consumer-rules.pro" "$x/aar/proguard.txt" || fail "proguard.txt is not the keep rules"
[ -f "$x/aar/R.txt" ] || fail "no R.txt"

(cd "$x/classes" && jar xf "$x/aar/classes.jar" && rm -rf META-INF)
diff -r "$sdk_classes" "$x/classes" || fail "classes.jar differs from $sdk_classes"
find "$x/classes" -name '*.class' | while read -r class; do
  version=$(od -An -tu1 -j6 -N2 "$class" | tr -s ' ')
  [ "$version" = " 0 52" ] || fail "$class: class file version$version, not Java 8 (0 52)"
done

so=$x/aar/jni/arm64-v8a/libvlix_redavivu.so
aarch64-linux-gnu-readelf -h "$so" | grep -q 'Machine:.*AArch64' || fail "the library is not AArch64"
if aarch64-linux-gnu-readelf -S "$so" | grep -q '\.symtab'; then
  fail "the library in the archive is not stripped"
fi
"$src/tests/check_library.sh" "$so" "$src/tests/exported_symbols.txt" aarch64-linux-gnu-nm \
  aarch64-linux-gnu-readelf aarch64-linux-gnu-strip "$src" "$bridge" "$out"
strings "$so" | grep -qx "libvlix_redavivu version $version" || fail "the library does not carry its release $version"
twin=$out/redavivu-symbols/arm64-v8a/libvlix_redavivu.so
cmp "$bridge/jni/redavivu/libvlix_redavivu.so" "$twin" ||
  fail "the symbols directory does not hold the unstripped library"

# The twin symbolizes the shipped library: same build ID, and an exported
# function's address in the stripped copy reads as its source file and line.
build_id() {
  aarch64-linux-gnu-readelf -n "$1" | sed -n 's/^ *Build ID: *//p'
}
[ -n "$(build_id "$so")" ] || fail "the library has no build ID"
[ "$(build_id "$so")" = "$(build_id "$twin")" ] || fail "the unstripped library's build ID differs"
aarch64-linux-gnu-readelf -S "$twin" | grep -q '\.debug_line ' || fail "the unstripped library has no line tables"
while read -r function file; do
  address=$(aarch64-linux-gnu-nm -D --defined-only "$so" | awk -v f="$function" '$3 == f { print $1 }')
  [ -n "$address" ] || fail "the library does not export $function"
  where=$(aarch64-linux-gnu-addr2line -e "$twin" "0x$address")
  # From the line naming the function to that of its opening brace.
  first=$(grep -n "$function(" "$src/jni/redavivu/$file" | head -n1 | cut -d: -f1)
  last=$(awk -v n="$first" 'NR >= n && /\{$/ { print NR; exit }' "$src/jni/redavivu/$file")
  line=${where##*:}
  case $where in
    */jni/redavivu/$file:*) ;;
    *) fail "$function at 0x$address symbolizes to $where, not jni/redavivu/$file" ;;
  esac
  [ "$line" -ge "$first" ] && [ "$line" -le "$last" ] ||
    fail "$function at 0x$address symbolizes to line $line, not $first to $last of $file"
  echo "0x$address ($function) -> $where"
done <<'FUNCTIONS'
JNI_OnLoad com_qvsdk_mobile_mediasdk_QVMediaJniProxy.cpp
Java_com_qvsdk_mobile_audio_codec_SilkFileDecoder_nativeDecodeFile com_qvsdk_mobile_audio_codec_SilkFileDecoder.cpp
FUNCTIONS

# The toolchain record: the packaged library's own .comment lines, and no NDK
# note in this cross build.
aarch64-linux-gnu-readelf -p .comment "$so" | sed -n 's/^ *\[ *[0-9a-f]*\] *//p' | LC_ALL=C sort |
  sed 's/^/  /' >"$x/comment"
grep -q 'GCC: ' "$x/comment" && grep -q 'LLD ' "$x/comment" || fail "the library's .comment names no gcc and lld"
{
  echo "libvlix_redavivu $version for arm64-v8a: what built jni/arm64-v8a/libvlix_redavivu.so"
  echo "compiler and linker (.comment):"
  cat "$x/comment"
  echo "NDK (.note.android.ident): none, not an NDK build"
} >"$x/expected-toolchain"
diff -u "$x/expected-toolchain" "$x/aar/toolchain.txt" || fail "toolchain.txt is not what built the library"

# The publication's POM, and the archive in it.
release=$out/maven/com/qvsdk/mobile/redavivu/$version
pom=$release/redavivu-$version.pom
for element in "<groupId>com.qvsdk.mobile</groupId>" "<artifactId>redavivu</artifactId>" \
  "<version>$version</version>" "<packaging>aar</packaging>"; do
  grep -qF "$element" "$pom" || fail "the POM lacks $element"
done
cmp "$aar" "$release/redavivu-$version.aar" || fail "the publication's archive is not the AAR"
cmp "$x/aar/toolchain.txt" "$release/redavivu-$version-toolchain.txt" ||
  fail "the publication's toolchain record is not the AAR's"
# The symbols zip: the twin alone, in its ABI folder.
symbols_zip=$release/redavivu-$version-native-debug-symbols.zip
[ "$(jar tf "$symbols_zip" | grep -v '/$')" = arm64-v8a/libvlix_redavivu.so ] ||
  fail "the symbols zip holds other than arm64-v8a/libvlix_redavivu.so: $(jar tf "$symbols_zip")"
mkdir -p "$x/symbols"
(cd "$x/symbols" && jar xf "$symbols_zip")
cmp "$twin" "$x/symbols/arm64-v8a/libvlix_redavivu.so" || fail "the symbols zip does not hold the twin"

# Packaged again, two seconds later and in another time zone: the same bytes.
sleep 2
TZ=Pacific/Kiritimati package "$out/again" >/dev/null 2>&1 || fail "the second packaging failed"
cmp "$aar" "$out/again/redavivu.aar" || fail "the AAR packaged twice differs"
diff -r "$out/maven" "$out/again/maven" || fail "the publication packaged twice differs"
echo "sha256 of both packagings: $(sha256sum <"$aar" | cut -d' ' -f1) $(sha256sum <"$out/again/redavivu.aar" | cut -d' ' -f1)"
echo "AAR as expected: $aar"
