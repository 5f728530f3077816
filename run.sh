#!/usr/bin/env bash
# Installs what is missing, builds Korvel and starts it. Without a display
# it says so and shows how korvel-cli, built alongside, does the same work.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/setup-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ ! -x build/release/app/korvel ]; then
    exec build/release/cli/korvel-cli --help
fi

# Help and version need no window.
for argument in "$@"; do
    case "$argument" in
        -h | --help | --version) exec build/release/app/korvel "$@" ;;
    esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    cat >&2 <<'EOF'
run.sh: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the
desktop program korvel cannot open its window. It is built, and so is
korvel-cli, which does the same work on the command line, for example:

  build/release/cli/korvel-cli scan --type jpg --depth 2 http://www.example.com/
  build/release/cli/korvel-cli scan --download --save-dir ./pictures http://www.example.com/
  build/release/cli/korvel-cli --help

To see the window, run ./run.sh in a desktop session (or over ssh -X).
EOF
    exit 1
fi
exec build/release/app/korvel "$@"
