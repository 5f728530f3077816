#!/usr/bin/env bash
# Builds the Debian packages of Korvel (korvel-cli, and korvel which
# depends on it): a release build without tests or benchmarks, then
# `cpack -G DEB`, whose dependencies dpkg-shlibdeps finds from the
# programs' shared libraries. Prints the packages' paths.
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
rm -f "$build"/korvel_*.deb "$build"/korvel-cli_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/korvel-cli_*.deb "$build"/korvel_*.deb
