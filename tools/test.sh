#!/usr/bin/env bash
# Installs what is needed, builds, starts the test peers and runs every test.
#   tools/test.sh [BUILD_DIR] [extra CMake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true

[ "${ORVENDA_SKIP_INSTALL:-0}" = 1 ] || bash tools/install-deps.sh
# Sanitizer settings also reach the test discovery that runs during the build.
# Slow unwinding gives leak reports full stacks through system libraries, so lsan.supp can match them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
source tools/ccache.sh
cmake -S . -B "$build" -G Ninja -DORVENDA_WERROR=ON "${CCACHE_ARGS[@]}" "$@"
cmake --build "$build" -j "$(nproc)"
if [ "${ORVENDA_TEST_RETRY:-0}" != 1 ]; then
  ctest --test-dir "$build" --output-on-failure --timeout 300 -j "${ORVENDA_TEST_JOBS:-1}"
  exit
fi
# ORVENDA_TEST_RETRY=1 (CI): a failed test gets a second run; a sanitizer report is never retried away.
exec bash tools/ctest-retry.sh "$build" "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:"
