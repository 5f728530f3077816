#!/usr/bin/env bash
# The window's lifecycle stress test (tests/gui/MainWindowLifecycleTest.cpp:
# random orders of search, downloads, a new search during downloads, stops,
# retries, jobs and closing) for many cycles under the thread sanitizer, on
# Qt's offscreen platform. Any report of the sanitizer fails the run.
#
#   scripts/window-stress-tsan.sh [CYCLES]          # default 50
#   KORVEL_BUILD_DIR=build/life-tsan scripts/window-stress-tsan.sh 50
#   KORVEL_WINDOW_STRESS_SEED=7 scripts/window-stress-tsan.sh   # another order
set -euo pipefail
cd "$(dirname "$0")/.."

cycles=${1:-50}
build=${KORVEL_BUILD_DIR:-build/tsan}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=thread \
        -DKORVEL_WERROR=ON >/dev/null
fi
cmake --build "$build" --target gui_tests

# Qt's own libraries are not built with the sanitizer: what they do in
# memory (their locks, their allocations on Qt's pooled threads) is not
# followed (ignore_noninstrumented_modules), and tests/tsan-qt.supp names the
# reports that lie inside Qt alone. Korvel's own code is followed whole.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1} ignore_noninstrumented_modules=1 suppressions=$PWD/tests/tsan-qt.supp"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export KORVEL_WINDOW_STRESS_CYCLES=$cycles
start=$(date +%s)
"$build/tests/gui/gui_tests" --gtest_filter='LifecycleWindow.*'
echo "window stress under tsan: $cycles cycles in $(($(date +%s) - start)) s"
