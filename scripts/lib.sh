# Sourced by the stages: configure, build and ctest one preset.
run_preset() {
  local preset=$1
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$QEL_JOBS"
  ctest --preset "$preset" -j "$QEL_JOBS"
}

# The project's one version, as project(VERSION) in the top CMakeLists.txt sets it.
project_version() {
  sed -n 's/^project([A-Za-z_]* VERSION \([0-9.]*\).*/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}
