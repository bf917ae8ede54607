#!/bin/sh
# The upcall benchmark: one upcall through the bridge on an unattached and on
# an attached engine thread, against the bare Java call. See run-bench.sh.
exec "$(dirname "$0")/run-bench.sh" upcalls
