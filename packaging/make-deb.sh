#!/usr/bin/env bash
# Builds the Debian package of Dravik from a fresh Release build in build-deb/ and prints
# where it is. Install it with:  sudo apt-get install ./build-deb/dravik_*.deb
#
#   packaging/make-deb.sh [extra cmake options, e.g. -DDRAVIK_GUI=OFF]
#
# JOBS sets the number of parallel compile jobs (all processors by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-deb"

"$root/tools/setup.sh"   # compilers, Qt, and dpkg-dev for the package's dependencies

# A package is made from a clean tree, so nothing from an earlier configuration leaks in.
rm -rf "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDRAVIK_TESTS=OFF -DDRAVIK_BENCH=OFF "$@"
cmake --build "$build" -j"${JOBS:-$(nproc)}"
(cd "$build" && cpack -G DEB)

deb=$(ls "$build"/dravik_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "Built $deb"
