# Sourced by the test stages and the scripts: the job count, read here once,
# one way to fail, and building and testing one preset.
QEL_JOBS=${QEL_JOBS:-$(nproc)}
export QEL_JOBS

# The script's name and what went wrong, on stderr; status 1.
die() {
  echo "$(basename "$0" .sh): FAILED: $*" >&2
  exit 1
}

# Configure, build and ctest one preset (its test preset picks the tests).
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
