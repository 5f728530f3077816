#!/usr/bin/env bash
# Builds the Debian package of Korvel: a release build without tests or
# benchmarks, then `cpack -G DEB`, whose dependencies dpkg-shlibdeps finds
# from the programs' shared libraries. Prints the package's path.
#
#   scripts/build-deb.sh [BUILD_DIR]      # default build/package
#   sudo scripts/check-deb.sh             # then: install, try and remove it
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup-deps.sh
build=${1:-build/package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DKORVEL_BUILD_BENCH=OFF -DKORVEL_FUZZ=OFF >/dev/null
cmake --build "$build" -j"${KORVEL_JOBS:-2}"
rm -f "$build"/korvel_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/korvel_*.deb
