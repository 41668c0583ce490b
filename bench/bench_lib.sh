# shellcheck shell=bash
# What the bench/*.sh scripts share: building what they measure, one scratch folder that is
# removed at the end, and the timing of commands. Sourced from the repository's top folder,
# after `set -euo pipefail`:
#
#   cd "$(dirname "$0")/.." && . bench/bench_lib.sh

# bench_build DIR [CMAKE OPTIONS...] -- TARGETS...
#   Configures DIR with the options when it holds no build yet, then builds the targets on two
#   jobs. Quiet unless a step fails, which then shows its output and ends the script.
bench_build() {
  local dir=$1 options=() log
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  log=$(mktemp "${TMPDIR:-/tmp}/dravik-bench-build-XXXXXX")
  if { [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -G Ninja "${options[@]}"; } >"$log" 2>&1 &&
    cmake --build "$dir" --target "$@" -j 2 >"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  cat "$log" >&2
  rm -f "$log"
  exit 1
}

# bench_need_time: ends the script when GNU time (/usr/bin/time) is missing.
bench_need_time() {
  if [ ! -x /usr/bin/time ]; then
    echo "$(basename "$0") needs /usr/bin/time (tools/setup.sh installs it)" >&2
    exit 1
  fi
}

# bench_scratch TAG
#   Sets $scratch to a fresh folder $TMPDIR/dravik-TAG-XXXXXX (TMPDIR unset: /tmp) that is
#   removed when the script ends, after the commands given to bench_at_exit (newest first).
_bench_exit=()
bench_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/dravik-$1-XXXXXX")
  trap _bench_cleanup EXIT
}
bench_at_exit() { _bench_exit+=("$1"); }
_bench_cleanup() {
  local i
  for ((i = ${#_bench_exit[@]} - 1; i >= 0; i--)); do eval "${_bench_exit[i]}" || true; done
  rm -rf "$scratch"
}

# bench_unmount_at_exit CLI MOUNTPOINT: a mount left there is taken down at the end.
bench_unmount_at_exit() {
  bench_at_exit "if grep -q ' $2 ' /proc/self/mountinfo; then '$1' unmount '$2' >/dev/null || fusermount3 -u -z '$2'; fi"
}

# bench_seconds COMMAND...: the wall seconds of one run; the command's output is dropped.
bench_seconds() {
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

# bench_time COMMAND...: "WALL_S PEAK_RSS_KB USER_S SYS_S" of one run (GNU time); the
#   command's standard output goes to $scratch/stdout.txt.
bench_time() {
  /usr/bin/time -f '%e %M %U %S' -o "$scratch/time.txt" "$@" >"$scratch/stdout.txt"
  cat "$scratch/time.txt"
}

# bench_best N COMMAND...: runs the command N times and prints the output of the fastest run,
#   the one whose output begins with the fewest seconds.
bench_best() {
  local n=$1 best="" out i
  shift
  for ((i = 0; i < n; i++)); do
    out=$("$@")
    if [ -z "$best" ] || awk -v a="${out%% *}" -v c="${best%% *}" 'BEGIN { exit !(a < c) }'; then best=$out; fi
  done
  echo "$best"
}

# bench_info CLI ARCHIVE FIELD: a number that `dravik-cli info --json` gives (files, needed, ...).
bench_info() {
  "$1" info --json "$2" | sed -n "s/.*\"$3\": \([0-9]*\).*/\1/p"
}
