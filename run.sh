#!/usr/bin/env bash
# Installs what is missing, builds Korvel and starts it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/app/korvel ]; then
    exec build/release/app/korvel "$@"
fi
exec build/release/cli/korvel-cli --help
