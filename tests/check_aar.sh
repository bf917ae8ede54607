#!/bin/sh
# Packages the AAR from a bridge-only AArch64 build with scripts/package-aar.sh
# and checks it: its exact layout; the manifest; the keep rules as
# java/consumer-rules.pro; classes.jar as Java 8 class files, the same as
# those of the SDK class directory that the JVM tests run (jvm.aar_classes
# runs them from a jar of it); the library stripped, for AArch64, with the
# shipped exports and dependencies; the unstripped library beside it.
#   check_aar.sh <source dir> <bridge-only build dir> <output dir> <SDK class dir>
set -eu
src=$1
bridge=$2
out=$3
sdk_classes=$4
fail() {
  echo "check_aar: $*" >&2
  exit 1
}

rm -rf "$out"
"$src/scripts/package-aar.sh" -o "$out/redavivu.aar" "$bridge"
aar=$out/redavivu.aar
x=$out/extracted
mkdir -p "$x/aar" "$x/classes"

printf '%s\n' AndroidManifest.xml R.txt classes.jar jni/arm64-v8a/libvlix_redavivu.so \
  proguard.txt | sort >"$x/expected-entries"
jar tf "$aar" | grep -v '/$' | sort >"$x/entries"
diff -u "$x/expected-entries" "$x/entries" || fail "the archive's entries differ"
(cd "$x/aar" && jar xf "$aar")

grep -q 'package="com.qvsdk.mobile"' "$x/aar/AndroidManifest.xml" || fail "manifest: no package"
grep -q 'android:minSdkVersion="21"' "$x/aar/AndroidManifest.xml" || fail "manifest: no minSdk 21"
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
cmp "$bridge/jni/redavivu/libvlix_redavivu.so" "$out/redavivu-symbols/arm64-v8a/libvlix_redavivu.so" ||
  fail "the symbols directory does not hold the unstripped library"
echo "AAR as expected: $aar"
