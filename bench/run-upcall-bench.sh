#!/bin/sh
# The upcall rows alone. See run-bench.sh.
exec "$(dirname "$0")/run-bench.sh" upcalls
