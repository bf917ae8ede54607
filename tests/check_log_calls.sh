#!/bin/sh
# Every log call of the library on one source line: gcc prints the line of
# the macro's name, clang the line where the call ends, so a call that spans
# lines prints another line number with each compiler. And every file with a
# pinned log line opens with the one banner that says so. Lists each call
# that spans lines, as file:line, and each file without its banner, and
# fails when there is one.
set -eu
dir=${1:-$(dirname "$0")/../jni/redavivu}
found=$(awk '
  FNR == 1 { depth = 0; open = 0 }
  {
    line = $0
    sub(/\/\/.*/, "", line)
    if (!open && line !~ /^#[ \t]*define/ && match(line, /QV_LOG[A-Z_]*\(/)) {
      open = 1; start = FNR; depth = 0
      line = substr(line, RSTART + RLENGTH - 1)
    }
    if (open) {
      n = length(line)
      for (i = 1; i <= n; i++) {
        c = substr(line, i, 1)
        if (c == "(") depth++
        else if (c == ")" && --depth == 0) { open = 0; break }
      }
      if (open && FNR == start) { print FILENAME ":" start; }
      if (open) { open = 0 }
    }
  }
' "$dir"/*.cpp "$dir"/*.h)
banner='// Pinned log lines (QV_LOGE_AT): never add or remove a line above the last one.'
unbannered=
for file in "$dir"/*.cpp "$dir"/*.h; do
  grep -q '^[^#]*QV_LOGE_AT(' "$file" || continue
  [ "$(head -n 1 "$file")" = "$banner" ] || unbannered="$unbannered $file"
done
status=0
if [ -n "$found" ]; then
  echo "log calls that span source lines (keep each on one line):"
  echo "$found"
  status=1
fi
if [ -n "$unbannered" ]; then
  echo "files with a pinned log line that do not open with: $banner"
  printf '  %s\n' $unbannered
  status=1
fi
[ "$status" = 0 ] && echo "every log call is on one source line; every file with a pinned line opens with the banner"
exit "$status"
