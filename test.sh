#!/usr/bin/env bash
# Installs what is missing, builds Korvel and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh
preset=${KORVEL_PRESET:-debug}
cmake --preset "$preset" -DKORVEL_WERROR=ON >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j2
