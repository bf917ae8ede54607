#!/bin/sh
# Every log call of the library on one source line: gcc prints the line of
# the macro's name, clang the line where the call ends, so a call that spans
# lines prints another line number with each compiler. Lists each call that
# spans lines, as file:line, and fails when there is one.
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
if [ -n "$found" ]; then
  echo "log calls that span source lines (keep each on one line):"
  echo "$found"
  exit 1
fi
echo "every log call is on one source line"
