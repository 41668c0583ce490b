#!/usr/bin/env bash
# Reading a mounted archive against extracting it: every file read through `dravik-cli mount`
# (cat to /dev/null) against `dravik-cli extract --jobs 1` of the same archive, and random
# 4 KiB reads through the mount (median and 99th percentile).
#
#   bench/bench_mount.sh [BUILD_DIR] [MEGABYTES]      (defaults: build-bench, 100)
#
# The archive is packed by `dravik-cli build` from a generated tree of mixed files (text, noise,
# tables) and read from the page cache. Goals: reading everything through the mount within
# 2.0x of extract --jobs 1; a random 4 KiB read under 0.5 ms (median). Needs /dev/fuse and
# fusermount3; the mount is always unmounted at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
megabytes=${2:-100}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DDRAVIK_GUI=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target dravik-cli bench_mount_reads -j2 >/dev/null
cli=$build/dravik-cli

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dravik-bench-XXXXXX")
export XDG_STATE_HOME=$scratch/state
cleanup() {
  if grep -q " $scratch/mnt " /proc/self/mountinfo; then "$cli" unmount "$scratch/mnt" >/dev/null || fusermount3 -u -z "$scratch/mnt"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
"$build/bench/bench_mount_reads" make-source "$scratch/src" "$megabytes"
"$cli" build --game bi "$scratch/src" "$scratch/a.fs" >/dev/null
rm -rf "$scratch/src"
cat "$scratch/a.fs" >/dev/null  # into the page cache
mkdir -p "$scratch/mnt"

seconds() {  # command... -> wall seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
best() {  # the fastest of three runs
  local b="" r
  for _ in 1 2 3; do
    r=$("$@")
    if [ -z "$b" ] || awk -v a="$r" -v c="$b" 'BEGIN { exit !(a < c) }'; then b=$r; fi
  done
  echo "$b"
}
extract_once() { rm -rf "$scratch/out"; seconds "$cli" extract --jobs 1 "$scratch/a.fs" "$scratch/out"; }
read_all_once() { seconds find "$scratch/mnt" -type f -exec cat {} + ; }

extract_s=$(best extract_once)
rm -rf "$scratch/out"
mount_s=$(seconds "$cli" mount "$scratch/a.fs" "$scratch/mnt")
read_s=$(best read_all_once)
read -r median p99 <<<"$("$build/bench/bench_mount_reads" random-reads "$scratch/mnt" 3000)"
"$cli" unmount "$scratch/mnt" >/dev/null

files=$("$cli" info --json "$scratch/a.fs" | sed -n 's/.*"files": \([0-9]*\).*/\1/p')
unpacked=$("$cli" info --json "$scratch/a.fs" | sed -n 's/.*"needed": \([0-9]*\).*/\1/p')
awk -v f="$files" -v u="$unpacked" -v p="$(stat -c %s "$scratch/a.fs")" -v e="$extract_s" -v m="$mount_s" \
    -v r="$read_s" -v med="$median" -v p99="$p99" 'BEGIN {
  printf "archive: %d files, %.1f MB unpacked, %.1f MB packed (Battle Isle, mixed data)\n", f, u / 1048576, p / 1048576
  printf "%-44s %8.2f s  %7.1f MB/s\n", "dravik-cli extract --jobs 1", e, u / 1048576 / e
  printf "%-44s %8.2f s\n", "dravik-cli mount (open, length pass, detach)", m
  printf "%-44s %8.2f s  %7.1f MB/s   %.2fx extract (goal <= 2.0x)\n", "read every file through the mount (cat)", r, u / 1048576 / r, r / e
  printf "%-44s median %.3f ms, 99th percentile %.3f ms (goal: median < 0.5 ms)\n", "random 4 KiB read through the mount", med, p99
}'
