#!/usr/bin/env bash
# The host library under ThreadSanitizer (preset tsan, the effect module
# instrumented too): frames of every effect drawn from eight threads on
# shared transitions while a forward MaskFade plays on the same library, and
# the tests of MaskFade's module-wide state. Fails on any reported race.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs="${QEL_JOBS:-$(nproc)}"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target qel_tools_tests -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}" \
  build/tsan/tools/tests/qel_tools_tests --gtest_filter='SharedLibrary.*:FrameAt.*'
