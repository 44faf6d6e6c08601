#!/usr/bin/env bash
# The host library under ThreadSanitizer (preset tsan, the effect module
# instrumented too): the tests labelled tsan, which draw frames of every
# effect from eight threads on shared transitions while a forward MaskFade
# plays on the same library, test MaskFade's module-wide state, and run the
# frei0r plugins, whose hosts call one instance from several threads, and
# the video sink's pipe writer. Fails on any reported race.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib.sh
[ -f /usr/include/frei0r.h ] || die "frei0r.h is missing (scripts/setup.sh installs frei0r-plugins-dev)"
cmake --preset tsan >/dev/null
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 ${TSAN_OPTIONS:-}"
# Only the programs the labelled tests run: the rest of the tree under
# ThreadSanitizer would double the stage for no thread.
cmake --build --preset tsan --target qel_tools_tests qel_output_tests frei0r_plugin_tests -j "$QEL_JOBS"
ctest --preset tsan -j "$QEL_JOBS"
