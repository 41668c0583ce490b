#!/usr/bin/env bash
# What an archive that declares far more than it weighs costs: ~2 MB whose RECORDS records all
# share one piece table of 262,144 slots naming one stored piece, each declaring 2^31-1 bytes
# (Battle Isle; bench_hostile.cpp writes it). Measured:
#  (a) `dravik-cli build --game bi` of a one-file tree over that archive as the existing target,
#      which indexes it for piece reuse: wall time and peak memory;
#  (b) `dravik-cli mount` of it: wall time until the command returns, and the peak resident
#      memory (VmHWM) of the process that serves the mount.
#
#   bench/bench_hostile.sh [BUILD_DIR] [RECORDS]      (defaults: build-bench, 10000)
#   CLI=OTHER/dravik-cli bench/bench_hostile.sh ...   (another build of the program, e.g. of an
#                                                      older commit, on the same archive)
#
# Goals at 10,000 records: indexing under 5 s; mounted under 5 s and under 100 MB. Needs
# /dev/fuse and fusermount3; the mount is always unmounted at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
build=${1:-build-bench}
records=${2:-10000}
bench_need_time
bench_build "$build" -DDRAVIK_GUI=OFF -DCMAKE_BUILD_TYPE=Release -- dravik-cli bench_hostile
cli=$(realpath "${CLI:-$build/dravik-cli}")

bench_scratch bench
export XDG_STATE_HOME=$scratch/state
bench_unmount_at_exit "$cli" "$scratch/mnt"
"$build/bench/bench_hostile" make-archive "$scratch/hostile.fs" "$records"
mkdir -p "$scratch/src/D" "$scratch/mnt"
echo "one small file" >"$scratch/src/D/f.txt"

# (a) The build replaces its target, so it gets a copy.
cp "$scratch/hostile.fs" "$scratch/target.fs"
read -r build_s build_kb _ <<<"$(bench_time "$cli" build --game bi "$scratch/src" "$scratch/target.fs")"

# (b)
mount_s=$(bench_seconds "$cli" mount "$scratch/hostile.fs" "$scratch/mnt")
pid=$(head -n 1 "$scratch"/state/dravik/mounts/*.mount)
mount_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
shown=$(find "$scratch/mnt" -type f | wc -l)
"$cli" unmount "$scratch/mnt" >/dev/null

awk -v r="$records" -v p="$(stat -c %s "$scratch/hostile.fs")" -v cli="$cli" -v b="$build_s" -v bk="$build_kb" \
    -v m="$mount_s" -v mk="$mount_kb" -v shown="$shown" 'BEGIN {
  printf "archive: %.1f MB, %d records sharing one table of 262144 slots, each declaring 2147483647 bytes\n", p / 1048576, r
  printf "program: %s\n", cli
  printf "%-46s %8.2f s  %7.1f MB peak   (goal: < 5 s)\n", "build with it as the target (reuse indexing)", b, bk / 1024
  printf "%-46s %8.2f s  %7.1f MB peak   (goal: < 5 s, < 100 MB); %d files shown\n", "mount (open, length pass, detach)", m, mk / 1024, shown
}'
