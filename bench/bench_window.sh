#!/usr/bin/env bash
# The desktop window's Build and Extract All against `dravik-cli build` / `extract` on one
# generated ~150 MB tree and its archive (bench/bench_window.cpp says what is measured).
#
#   bench/bench_window.sh [BUILD_DIR] [bench_window options: --runs N, --window-only]
#                                          (default BUILD_DIR: build-bench)
#
# Needs a build with the desktop program (DRAVIK_GUI, the default). The scratch tree goes under
# $TMPDIR and is removed at the end; point TMPDIR at a disk folder, not a tmpfs, to see what
# the work files cost on a real file system. Goal: window <= 1.3 x CLI for both commands.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh
build=build-bench
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
bench_build "$build" -DCMAKE_BUILD_TYPE=Release -DDRAVIK_TESTS=OFF -DDRAVIK_BENCH=ON -- bench_window
exec "$build/bench/bench_window" --build-dir "$build" "$@"
