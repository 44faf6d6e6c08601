# Sourced by the stages: configure, build and ctest one preset.
run_preset() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$QEL_JOBS"
  ctest --preset "$preset" -j "$QEL_JOBS"
}
