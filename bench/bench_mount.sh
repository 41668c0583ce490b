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
. bench/bench_lib.sh
build=${1:-build-bench}
megabytes=${2:-100}
bench_build "$build" -DDRAVIK_GUI=OFF -DCMAKE_BUILD_TYPE=Release -- dravik-cli bench_mount_reads
cli=$build/dravik-cli

bench_scratch bench
export XDG_STATE_HOME=$scratch/state
bench_unmount_at_exit "$cli" "$scratch/mnt"
"$build/bench/bench_mount_reads" make-source "$scratch/src" "$megabytes"
"$cli" build --game bi "$scratch/src" "$scratch/a.fs" >/dev/null
rm -rf "$scratch/src"
cat "$scratch/a.fs" >/dev/null  # into the page cache
mkdir -p "$scratch/mnt"

extract_once() { rm -rf "$scratch/out"; bench_seconds "$cli" extract --jobs 1 "$scratch/a.fs" "$scratch/out"; }
read_all_once() { bench_seconds find "$scratch/mnt" -type f -exec cat {} + ; }

# The fastest of three runs.
extract_s=$(bench_best 3 extract_once)
rm -rf "$scratch/out"
mount_s=$(bench_seconds "$cli" mount "$scratch/a.fs" "$scratch/mnt")
read_s=$(bench_best 3 read_all_once)
read -r median p99 <<<"$("$build/bench/bench_mount_reads" random-reads "$scratch/mnt" 3000)"
"$cli" unmount "$scratch/mnt" >/dev/null

files=$(bench_info "$cli" "$scratch/a.fs" files)
unpacked=$(bench_info "$cli" "$scratch/a.fs" needed)
awk -v f="$files" -v u="$unpacked" -v p="$(stat -c %s "$scratch/a.fs")" -v e="$extract_s" -v m="$mount_s" \
    -v r="$read_s" -v med="$median" -v p99="$p99" 'BEGIN {
  printf "archive: %d files, %.1f MB unpacked, %.1f MB packed (Battle Isle, mixed data)\n", f, u / 1048576, p / 1048576
  printf "%-44s %8.2f s  %7.1f MB/s\n", "dravik-cli extract --jobs 1", e, u / 1048576 / e
  printf "%-44s %8.2f s\n", "dravik-cli mount (open, length pass, detach)", m
  printf "%-44s %8.2f s  %7.1f MB/s   %.2fx extract (goal <= 2.0x)\n", "read every file through the mount (cat)", r, u / 1048576 / r, r / e
  printf "%-44s median %.3f ms, 99th percentile %.3f ms (goal: median < 0.5 ms)\n", "random 4 KiB read through the mount", med, p99
}'
