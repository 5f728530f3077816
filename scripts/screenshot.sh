#!/usr/bin/env bash
# Takes the README's pictures of the main window, 1280x800, searching a small
# fixture site on 127.0.0.1 (one album answers slowly, so the search is still
# running) and after its download pass, in Chinese and in English:
#   docs/window-zh-searching.png  docs/window-zh-done.png
#   docs/window-en-searching.png  docs/window-en-done.png
#   docs/options-zh.png           docs/options-en.png (the options dialog)
# (or in the folder given as the first argument). Runs under Xvfb when it is
# installed, else on Qt's offscreen platform.
#
#   scripts/screenshot.sh [OUTPUT_FOLDER]
#   KORVEL_BUILD_DIR=build/debug scripts/screenshot.sh   # reuse a configured build
set -euo pipefail
cd "$(dirname "$0")/.."

build=${KORVEL_BUILD_DIR:-build/screenshot}
output=${1:-docs}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j2 --target korvel_screenshot
mkdir -p "$output"

tool="$build/tests/gui/korvel_screenshot"
if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x800x24" "$tool" "$output" 1280 800
else
    QT_QPA_PLATFORM=offscreen "$tool" "$output" 1280 800
fi
