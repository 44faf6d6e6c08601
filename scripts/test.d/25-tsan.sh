#!/usr/bin/env bash
# The host library under ThreadSanitizer (preset tsan, the effect module
# instrumented too): frames of every effect drawn from eight threads on
# shared transitions while a forward MaskFade plays on the same library, and
# the tests of MaskFade's module-wide state; and the frei0r plugins, whose
# hosts call one instance from several threads. Fails on any reported race.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs="${QEL_JOBS:-$(nproc)}"
cmake --preset tsan >/dev/null
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
if [ -f /usr/include/frei0r.h ]; then
  cmake --build --preset tsan --target qel_tools_tests frei0r_plugin_tests -j "$jobs"
  build/tsan/tools/frei0r/tests/frei0r_plugin_tests
else
  echo "25-tsan: frei0r.h is missing (scripts/setup.sh installs frei0r-plugins-dev); frei0r plugins not checked" >&2
  cmake --build --preset tsan --target qel_tools_tests -j "$jobs"
fi
build/tsan/tools/tests/qel_tools_tests --gtest_filter='SharedLibrary.*:FrameAt.*:RenderShow.HoldsShow*'
