#!/bin/sh
# scripts/run-call.sh builds with JOBS parallel jobs, and with the cores this
# process may use without it. A cmake on PATH that records its arguments
# stands in for the build, in a build directory of its own, and a stand-in
# run-demo.sh for the call.
#   check_run_call_jobs.sh <source dir> <work dir>
set -eu
root=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/build/java"
touch "$work/build/CMakeCache.txt"
cat >"$work/bin/cmake" <<'SHIM'
#!/bin/sh
echo "cmake $*" >>"$CMAKE_CALLS"
SHIM
printf '#!/bin/sh\necho "demo $*"\n' >"$work/build/java/run-demo.sh"
chmod +x "$work/bin/cmake" "$work/build/java/run-demo.sh"

status=0
check() { # <JOBS or empty> <expected -j>
  calls="$work/calls"
  : >"$calls"
  if [ -n "$1" ]; then
    out=$(JOBS=$1 PATH="$work/bin:$PATH" CMAKE_CALLS=$calls BUILD_DIR="$work/build" \
      "$root/scripts/run-call.sh" --unpaced)
  else
    out=$(env -u JOBS PATH="$work/bin:$PATH" CMAKE_CALLS=$calls BUILD_DIR="$work/build" \
      "$root/scripts/run-call.sh" --unpaced)
  fi
  want="cmake --build $work/build -j$2 --target call_demo"
  if ! grep -qxF -- "$want" "$calls" || [ "$out" != "demo --unpaced" ]; then
    echo "JOBS='$1': wanted '$want' and the demo run; got:" >&2
    cat "$calls" >&2
    echo "$out" >&2
    status=1
  fi
}
check 3 3
check "" "$(nproc)"
exit $status
