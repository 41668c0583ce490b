#!/usr/bin/env bash
# Runs one libFuzzer target for a number of seconds:  bench/fuzz.sh TARGET SECONDS
#   TARGET  fuzz_decode, fuzz_roundtrip, fuzz_open_catalogue, fuzz_extract_all,
#           fuzz_lang_lookup, fuzz_flag, fuzz_archive_view or fuzz_piece_reuse
# Builds the fuzz tree with clang in build-fuzz/ when needed. The committed seed corpus
# (tests/fuzz/corpus/<name without fuzz_>) is copied to a scratch folder that the run grows,
# so the repository's corpus stays small; findings land in build-fuzz/findings/TARGET/.
# Extra arguments after SECONDS go to the fuzzer (e.g. -jobs=1 -workers=1).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
if [ $# -lt 2 ]; then
  echo "usage: bench/fuzz.sh TARGET SECONDS [FUZZER OPTIONS...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
build=build-fuzz

CC=clang CXX=clang++ bench_build "$build" -DDRAVIK_FUZZ=ON -DDRAVIK_GUI=OFF -DDRAVIK_BENCH=OFF -- "$target"

seeds=tests/fuzz/corpus/${target#fuzz_}
bench_scratch "corpus-$target"
work=$scratch
if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work"/; fi
findings=$build/findings/$target
mkdir -p "$findings"

echo "fuzzing $target for $seconds s, seeds: $(ls "$work" | wc -l) files" >&2
status=0
"$build/fuzz/$target" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@" || status=$?
echo "corpus after the run: $(ls "$work" | wc -l) files, $(du -sk "$work" | cut -f1) KB" >&2
exit $status
