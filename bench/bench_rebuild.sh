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
build=${1:-build-bench}
if [ ! -x /usr/bin/time ]; then
  echo "bench_rebuild.sh needs /usr/bin/time (tools/setup.sh installs it)" >&2
  exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DDRAVIK_GUI=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target dravik-cli bench_rebuild -j2 >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dravik-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/bench/bench_rebuild" make-source "$scratch/src"

run() {  # label, extra options
  local label=$1
  shift
  /usr/bin/time -f '%e %M' -o "$scratch/time.txt" "$build/dravik-cli" build --game bi --jobs 1 "$@" \
    "$scratch/src" "$scratch/a.addon" >"$scratch/out.txt"
  read -r secs rss <"$scratch/time.txt"
  printf '%-28s %8s s %8s KB peak   %s\n' "$label" "$secs" "$rss" "$(sed 's/.*bytes //' "$scratch/out.txt")"
}
run "first build (--no-reuse)" --no-reuse
"$build/bench/bench_rebuild" change "$scratch/src/D7/f7.dat" 99
run "rebuild, one file changed"
