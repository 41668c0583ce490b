#!/usr/bin/env bash
# Unpacked MB/s and peak memory of `dravik-cli extract` with --jobs 1 and --jobs 2, next to the
# codec's in-memory expansion rate of the same archive, measured in the same run.
#
#   bench/bench_extract.sh [MEGABYTES] [BUILD_DIR]      (defaults: 220, build-bench)
#
# The archive is packed by `dravik-cli build` from a generated tree of text-like files and
# read from the page cache; the output goes to a scratch folder under $TMPDIR that is removed
# at the end. Goals: --jobs 1 within 1.25x of the expansion time, --jobs 2 at least 1.7x
# faster than --jobs 1, peak resident memory flat and under 64 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
megabytes=${1:-220}
build=${2:-build-bench}
bench_need_time
bench_build "$build" -DDRAVIK_GUI=OFF -DCMAKE_BUILD_TYPE=Release -- dravik-cli bench_extract
cli=$build/dravik-cli

bench_scratch bench
"$build/bench/bench_extract" make-source "$scratch/src" "$megabytes"
"$cli" build --game bi "$scratch/src" "$scratch/a.fs" >/dev/null
rm -rf "$scratch/src"
unpacked=$(bench_info "$cli" "$scratch/a.fs" needed)
files=$(bench_info "$cli" "$scratch/a.fs" files)
packed=$(stat -c %s "$scratch/a.fs")
cat "$scratch/a.fs" >/dev/null  # into the page cache

# Wall and CPU milliseconds of one expansion of every piece (the machine may be shared, so
# both are shown; the CPU figures are the steadier ones).
read -r decode_wall decode_cpu <<<"$(DRAVIK_BENCH_ARCHIVE="$scratch/a.fs" "$build/bench/bench_extract" \
  --benchmark_min_time=2 --benchmark_format=csv 2>/dev/null | awk -F, '/BM_DecodeArchivePieces/ {print $3 / 1000, $4 / 1000}')"

extract_once() {  # jobs -> "seconds maxrss_kb user_s sys_s"
  rm -rf "$scratch/out"
  bench_time "$cli" extract --jobs "$1" "$scratch/a.fs" "$scratch/out"
}
# The fastest of three runs, with its peak memory.
read -r s1 m1 u1 y1 <<<"$(bench_best 3 extract_once 1)"
read -r s2 m2 u2 y2 <<<"$(bench_best 3 extract_once 2)"

awk -v u="$unpacked" -v p="$packed" -v f="$files" -v dw="$decode_wall" -v dc="$decode_cpu" \
    -v s1="$s1" -v m1="$m1" -v u1="$u1" -v y1="$y1" -v s2="$s2" -v m2="$m2" -v u2="$u2" -v y2="$y2" 'BEGIN {
  c1 = u1 + y1; c2 = u2 + y2
  mb = u / 1048576
  printf "archive: %d files, %.1f MB unpacked, %.1f MB packed (Battle Isle, text-like data)\n", f, mb, p / 1048576
  printf "%-38s %8s %9s %8s %9s %16s %10s\n", "", "wall s", "MB/s", "cpu s", "MB/cpu-s", "(user + sys)", "peak RSS"
  printf "%-38s %8.2f %9.1f %8.2f %9.1f\n", "codec expansion in memory (1 thread)", dw, mb / dw, dc, mb / dc
  printf "%-38s %8.2f %9.1f %8.2f %9.1f %16s %7.1f MB\n", "dravik-cli extract --jobs 1", s1, mb / s1, c1, mb / c1, "(" u1 " + " y1 ")", m1 / 1024
  printf "%-38s %8.2f %9.1f %8.2f %9.1f %16s %7.1f MB\n", "dravik-cli extract --jobs 2", s2, mb / s2, c2, mb / c2, "(" u2 " + " y2 ")", m2 / 1024
  printf "--jobs 1 / expansion: %.2fx wall, %.2fx cpu;  --jobs 2 speed-up over --jobs 1: %.2fx wall\n", s1 / dw, c1 / dc, s1 / s2
}'
