#!/usr/bin/env bash
# Wall time and peak memory of `dravik-cli build --jobs 1`: a first build of a ~100 MB tree of
# 200 KB files, then a rebuild over the same target after one file changed.
#
#   bench/bench_rebuild.sh [BUILD_DIR]      (default: build-bench)
#
# Goals: the rebuild within 0.10 of the first build's time; its peak resident memory small and
# not growing with the archive (the old archive's plain bytes are never held).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
build=${1:-build-bench}
bench_need_time
bench_build "$build" -DDRAVIK_GUI=OFF -DCMAKE_BUILD_TYPE=Release -- dravik-cli bench_rebuild

bench_scratch bench
"$build/bench/bench_rebuild" make-source "$scratch/src"

run() {  # label, extra options
  local label=$1 secs rss
  shift
  read -r secs rss _ <<<"$(bench_time "$build/dravik-cli" build --game bi --jobs 1 "$@" "$scratch/src" "$scratch/a.addon")"
  printf '%-28s %8s s %8s KB peak   %s\n' "$label" "$secs" "$rss" "$(sed 's/.*bytes //' "$scratch/stdout.txt")"
}
run "first build (--no-reuse)" --no-reuse
"$build/bench/bench_rebuild" change "$scratch/src/D7/f7.dat" 99
run "rebuild, one file changed"
