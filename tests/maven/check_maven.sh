#!/bin/sh
# Debian's Maven takes the SDK from the publication that scripts/package-aar.sh
# writes, as an app's build would: offline (-o; the file: repository allowed
# by aether.offline.protocols), with strict checksums (-C), into a local
# repository of its own. What it resolves (the AAR, its sources and javadoc,
# the native debug symbols zip and the toolchain record) is the publication
# byte for byte, the symbols turn an address of the AAR's stripped library
# into its source line, and a damaged publication fails: a wrong checksum, an
# altered archive or symbols zip, no checksums at all.
# Debian's maven brings no plugins; the goal that makes Maven resolve is
# copy-plugin/, built here.
#   check_maven.sh <source dir> <Maven repository dir> <version> <work dir>
set -eu
here=$1/tests/maven
publication=$2
version=$3
work=$4
fail() {
  echo "check_maven: $*" >&2
  exit 1
}
command -v mvn >/dev/null 2>&1 || fail "no mvn: run scripts/setup.sh test"
release=com/qvsdk/mobile/redavivu/$version
[ -f "$publication/$release/redavivu-$version.pom" ] || fail "no publication of $version in $publication"

rm -rf "$work"
mkdir -p "$work/plugin/META-INF/maven"
maven_lib=/usr/share/maven/lib
javac --release 8 -nowarn -cp "$maven_lib/maven-plugin-api-3.x.jar:$maven_lib/maven-artifact-3.x.jar" \
  -d "$work/plugin" "$here/copy-plugin/CopyMojo.java"
cp "$here/copy-plugin/plugin.xml" "$work/plugin/META-INF/maven/"
base=$work/local-base
plugin=$base/com/qvsdk/build/copy-maven-plugin/1.0
mkdir -p "$plugin" "$base/org/codehaus/plexus/plexus-utils"
jar --create --file "$plugin/copy-maven-plugin-1.0.jar" -C "$work/plugin" .
cp "$here/copy-plugin/pom.xml" "$plugin/copy-maven-plugin-1.0.pom"
cp -RL /usr/share/maven-repo/org/codehaus/plexus/plexus-utils/3.4.2 "$base/org/codehaus/plexus/plexus-utils/"

# resolve <case>: Maven's status on a copy of the publication damaged as <case> says.
resolve() {
  dir=$work/$1
  mkdir -p "$dir"
  cp -R "$publication" "$dir/repository"
  aar=$dir/repository/$release/redavivu-$version.aar
  case $1 in
    published) ;;
    wrong_sha1) echo 0123456789abcdef0123456789abcdef01234567 >"$aar.sha1" ;;
    altered_aar) printf 'x' >>"$aar" ;;
    altered_symbols) printf 'x' >>"$dir/repository/$release/redavivu-$version-native-debug-symbols.zip" ;;
    no_checksums) rm "$aar.md5" "$aar.sha1" "$aar.sha256" ;;
  esac
  sed -e "s|@REPOSITORY@|file://$dir/repository|" -e "s|@VERSION@|$version|g" \
    "$here/consumer-pom.xml.in" >"$dir/pom.xml"
  cp -R "$base" "$dir/local"
  (cd "$dir" && mvn -B -o -C -Daether.offline.protocols=file -Dmaven.repo.local="$dir/local" \
    com.qvsdk.build:copy-maven-plugin:1.0:copy -DoutputDirectory="$dir/resolved") >"$dir/maven.log" 2>&1
}

resolve published || { cat "$work/published/maven.log" >&2; fail "Maven did not resolve the publication"; }
for file in redavivu-$version.aar redavivu-$version-sources.jar redavivu-$version-javadoc.jar \
  redavivu-$version-native-debug-symbols.zip redavivu-$version-toolchain.txt; do
  cmp "$publication/$release/$file" "$work/published/resolved/$file" || fail "Maven resolved another $file"
done
grep 'resolved com.qvsdk' "$work/published/maven.log"

# What a crash report needs, from Maven alone: an address in the AAR's stripped
# library reads as its source line with the twin of the symbols zip.
resolved=$work/published/resolved
mkdir -p "$work/symbolize"
(cd "$work/symbolize" && jar xf "$resolved/redavivu-$version.aar" jni/arm64-v8a/libvlix_redavivu.so &&
  jar xf "$resolved/redavivu-$version-native-debug-symbols.zip")
stripped=$work/symbolize/jni/arm64-v8a/libvlix_redavivu.so
twin=$work/symbolize/arm64-v8a/libvlix_redavivu.so
build_id() {
  aarch64-linux-gnu-readelf -n "$1" | sed -n 's/^ *Build ID: *//p'
}
[ -n "$(build_id "$twin")" ] && [ "$(build_id "$stripped")" = "$(build_id "$twin")" ] ||
  fail "the symbols zip's library has another build ID than the AAR's"
address=$(aarch64-linux-gnu-nm -D --defined-only "$stripped" | awk '$3 == "JNI_OnLoad" { print $1 }')
where=$(aarch64-linux-gnu-addr2line -e "$twin" "0x$address")
case $where in
  */jni/redavivu/com_qvsdk_mobile_mediasdk_QVMediaJniProxy.cpp:[0-9]*) ;;
  *) fail "JNI_OnLoad at 0x$address of the AAR's library symbolizes to $where with the Maven symbols" ;;
esac
echo "from Maven: 0x$address (JNI_OnLoad) -> $where"

while read -r case message; do
  if resolve "$case"; then
    fail "$case: Maven resolved a damaged publication"
  fi
  grep -qF "$message" "$work/$case/maven.log" ||
    { cat "$work/$case/maven.log" >&2; fail "$case: Maven failed, but without: $message"; }
  echo "$case: Maven refused it: $(grep -o "Checksum validation failed.*" "$work/$case/maven.log" | head -n1)"
done <<'CASES'
wrong_sha1 Checksum validation failed, expected 0123456789abcdef0123456789abcdef01234567
altered_aar Checksum validation failed, expected
altered_symbols Checksum validation failed, expected
no_checksums Checksum validation failed, no checksums available
CASES
