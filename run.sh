#!/usr/bin/env bash
# Sets up, builds and starts Dravik. With an argument, opens that archive; without one,
# opens the demo archive that the build makes.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVIK_TESTS=OFF -DDRAVIK_BENCH=OFF >/dev/null
cmake --build build
archive="${1:-}"
if [ -z "$archive" ] && [ -f build/demo/demo.fs ]; then archive=build/demo/demo.fs; fi
if [ -x build/dravik ]; then
  if [ -n "$archive" ]; then exec build/dravik "$archive"; else exec build/dravik; fi
fi
exec build/dravik-cli --help
