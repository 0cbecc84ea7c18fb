# shellcheck shell=bash
# How tools/test-all runs a suite; sourced by it and by tools/test-runner-selftest. Expects $out (the
# report directory) and the array xvfb (the command prefix giving a display, possibly empty).

# run SUITE COMMAND...: runs one suite and keeps its exit status beside its report.
run() {
  local suite=$1
  shift
  echo "== $suite"
  "$@"
  echo $? >"$out/$suite.exit"
}

# ctest_in TREE SUITE ARGS...: ctest over a configured tree into $out/SUITE.xml; an empty selection
# fails.
ctest_in() {
  local tree=$1 suite=$2
  shift 2
  "${xvfb[@]}" ctest --test-dir "$tree" --output-on-failure --no-tests=error -j "$(nproc)" \
    --output-junit "$(realpath "$out")/$suite.xml" "$@"
}
