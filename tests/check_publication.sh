#!/bin/sh
# The publication's metadata and signatures (scripts/package-aar.sh):
#   - a release (--release) from the repository's own metadata file, whose
#     fields the owners have not filled yet, is refused with one line naming
#     each empty field, and writes nothing;
#   - the local publication writes what a metadata file has, and no more;
#   - a release from a filled metadata file has a POM with url,
#     licenses/license/{name,url}, developers/developer and
#     scm/{connection,developerConnection,url}, as a parser reads them (the
#     values escaped); the license file at the AAR's root and in the sources
#     and javadoc jars, never in classes.jar;
#   - signed with a throwaway key made here, every published file has a
#     signature that gpg --verify takes, and a damaged file fails it; md5 and
#     sha1 checksums stand beside every file, signatures included.
# The cross build links glibc, so it is packaged with the test-only option.
#   check_publication.sh <source dir> <bridge-only build dir> <work dir> <version>
set -eu
src=$1
bridge=$2
work=$3
version=$4
fail() {
  echo "check_publication: $*" >&2
  exit 1
}
package() {
  "$src/scripts/package-aar.sh" --test-only-glibc-build-cannot-run-on-device "$@" "$bridge"
}
release_dir() {
  echo "$1/maven/com/qvsdk/mobile/redavivu/$version"
}
fields="url licenses/license/name licenses/license/url developers/developer/name
  developers/developer/email scm/connection scm/developerConnection scm/url"
# pom_fields DIR: the metadata the publication's POM holds, as a parser reads it.
pom_fields() {
  # shellcheck disable=SC2086 # one path a word
  java "$src/tests/maven/PomFields.java" "$(release_dir "$1")/redavivu-$version.pom" $fields
}

rm -rf "$work"
mkdir -p "$work"

# The repository's own metadata, fields empty: a release is refused, naming each.
if package --release -o "$work/refused/redavivu.aar" >"$work/refused.log" 2>&1; then
  fail "a release with empty metadata fields was packaged"
fi
for field in url license.name license.url license.file developer scm.connection \
  scm.developerConnection scm.url; do
  grep -qx "package-aar: --release: $field is empty in $src/publication.properties" "$work/refused.log" ||
    { cat "$work/refused.log" >&2; fail "the refusal does not name $field"; }
done
[ ! -e "$work/refused" ] || fail "the refused release wrote $(find "$work/refused" -type f | head -n1)"
echo "release refused: $(grep -c 'is empty in' "$work/refused.log") empty fields named"

# The local publication writes what the file has: here a url and one developer.
mkdir -p "$work/partial"
printf 'url=https://example.invalid/redavivu\ndeveloper=Ada Example\n' >"$work/partial/metadata"
package --metadata "$work/partial/metadata" -o "$work/partial/redavivu.aar" >/dev/null 2>&1 ||
  fail "the local publication with partial metadata failed"
pom_fields "$work/partial" >"$work/partial/fields"
cat >"$work/partial/expected" <<'EXPECTED'
url=https://example.invalid/redavivu
licenses/license/name
licenses/license/url
developers/developer/name=Ada Example
developers/developer/email
scm/connection
scm/developerConnection
scm/url
EXPECTED
diff -u "$work/partial/expected" "$work/partial/fields" || fail "the partial POM holds other fields"

# A throwaway signing key, in a gpg home of the test's own (short: its agent's
# socket lives there), the agent ended and the home removed at the end.
GNUPGHOME=$(mktemp -d)
export GNUPGHOME
trap 'gpgconf --kill gpg-agent 2>/dev/null || true; rm -rf "$GNUPGHOME"' EXIT
gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
  --quick-gen-key 'redavivu test signing <signing@example.invalid>' ed25519 sign 1d 2>/dev/null
gpg --batch --quiet --check-trustdb 2>/dev/null
key=$(gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
[ -n "$key" ] || fail "gpg made no key"

# A filled metadata file (values that need escaping), its license file beside it.
meta=$work/release-metadata
mkdir -p "$meta"
printf 'Example license text for the test.\n' >"$meta/LICENSE.txt"
cat >"$meta/publication.properties" <<'META'
# Test values only.
url = https://example.invalid/redavivu?a=1&b=2
license.name=Example License <1.0>
license.url=https://example.invalid/license
license.file=LICENSE.txt
developer=Ada Example <ada@example.invalid>
developer=Bo "Second" Example <bo@example.invalid>
scm.connection=scm:git:https://example.invalid/redavivu.git
scm.developerConnection=scm:git:ssh://git@example.invalid/redavivu.git
scm.url=https://example.invalid/redavivu/tree/main
META
out=$work/release
package --release --metadata "$meta/publication.properties" --sign "$key" -o "$out/redavivu.aar" \
  >"$work/release.log" 2>&1 || { cat "$work/release.log" >&2; fail "the signed release failed"; }
pom_fields "$out" >"$out/fields"
cat >"$out/expected" <<'EXPECTED'
url=https://example.invalid/redavivu?a=1&b=2
licenses/license/name=Example License <1.0>
licenses/license/url=https://example.invalid/license
developers/developer/name=Ada Example
developers/developer/name=Bo "Second" Example
developers/developer/email=ada@example.invalid
developers/developer/email=bo@example.invalid
scm/connection=scm:git:https://example.invalid/redavivu.git
scm/developerConnection=scm:git:ssh://git@example.invalid/redavivu.git
scm/url=https://example.invalid/redavivu/tree/main
EXPECTED
diff -u "$out/expected" "$out/fields" || fail "the release POM's metadata differs"

# The license file: at the AAR's root and in the sources and javadoc jars, not in classes.jar.
release=$(release_dir "$out")
base=$release/redavivu-$version
mkdir -p "$out/x"
(cd "$out/x" && jar xf "$out/redavivu.aar" LICENSE.txt classes.jar)
cmp "$meta/LICENSE.txt" "$out/x/LICENSE.txt" || fail "the AAR's root has no LICENSE.txt"
for jar in "$base-sources.jar" "$base-javadoc.jar"; do
  jar tf "$jar" | grep -qx LICENSE.txt || fail "$jar has no LICENSE.txt at its root"
done
if jar tf "$out/x/classes.jar" | grep -qi 'license'; then
  fail "classes.jar holds a license file"
fi

# Signatures: one for each published file, each verified; checksums beside every file.
published=$(find "$release" -type f ! -name '*.asc' ! -name '*.md5' ! -name '*.sha1' ! -name '*.sha256' |
  LC_ALL=C sort)
[ "$(echo "$published" | wc -l)" -eq 6 ] || fail "not the six published files: $published"
for file in $published; do
  gpg --batch --verify "$file.asc" "$file" 2>"$out/verify.log" ||
    { cat "$out/verify.log" >&2; fail "$file: its signature does not verify"; }
  echo "signature verified: $(basename "$file")"
done
for file in $(find "$release" -type f ! -name '*.md5' ! -name '*.sha1' ! -name '*.sha256'); do
  for sum in md5 sha1; do
    [ "$("${sum}sum" <"$file" | cut -d' ' -f1)" = "$(cat "$file.$sum")" ] ||
      fail "$file.$sum is missing or wrong"
  done
done
cp "$base.aar" "$out/damaged.aar"
printf 'x' >>"$out/damaged.aar"
if gpg --batch --verify "$base.aar.asc" "$out/damaged.aar" 2>"$out/verify.log"; then
  fail "a damaged AAR verified"
fi
grep -q 'BAD signature' "$out/verify.log" || { cat "$out/verify.log" >&2; fail "no BAD signature"; }
echo "a damaged AAR fails: $(grep 'BAD signature' "$out/verify.log")"
