#!/bin/sh
# Every benchmark in one Java VM, one table: the proxy's scalar, server list
# and version natives, the PCM data natives and the upcalls, each next to its
# floor. See run-bench.sh for the build directory and jobs.
exec "$(dirname "$0")/run-bench.sh" all
