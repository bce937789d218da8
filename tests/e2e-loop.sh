#!/usr/bin/env bash
# Runs the tests that play the real game (`ctest -L 'e2e|hardening' -LE memcheck`: the
# end-to-end tests and the start-up inputs) many times in a row and stops at the first run
# that does not pass, printing which test failed and its output. A flaky test shows here
# long before it shows in CI.
#
# usage: tests/e2e-loop.sh [-n RUNS] [--busy] [--pin CPUS] [-j JOBS] [BUILD_DIR]
#   -n RUNS     runs in a row (default 50)
#   --busy      keep the machine busy meanwhile: a fresh build of the asan preset in a
#               scratch folder, started again whenever it finishes, stopped at the end
#   --pin CPUS  run everything on these CPUs only (taskset -c CPUS), e.g. 0,1 for a
#               two-core machine
#   -j JOBS     ctest's --parallel and the busy build's jobs (default: the CPUs usable)
#   BUILD_DIR   a configured and built folder (default build/release)
#
# A skipped test (the page's, when no page is built) is no failure; each run says how many
# were skipped, and a run in which nothing passed fails.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=50
busy=0
pin=
jobs=
build=
while [ $# -gt 0 ]; do
  case $1 in
  -n) runs=${2:?-n needs a number}; shift 2 ;;
  --busy) busy=1; shift ;;
  --pin) pin=${2:?--pin needs a CPU list}; shift 2 ;;
  -j) jobs=${2:?-j needs a number}; shift 2 ;;
  -j*) jobs=${1#-j}; shift ;;
  -h | --help) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  -*) echo "e2e-loop: unknown option $1 (see --help)" >&2; exit 2 ;;
  *) build=$1; shift ;;
  esac
done
build=${build:-$root/build/release}
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "e2e-loop: $build is not a configured build folder (cmake --preset release && cmake --build --preset release)" >&2
  exit 2
fi
build=$(cd "$build" && pwd)

on_cpus=()
[ -n "$pin" ] && on_cpus=(taskset -c "$pin")
# nproc honours the CPU affinity that taskset sets.
jobs=${jobs:-$("${on_cpus[@]}" nproc)}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pelinvort-e2e-loop.XXXXXX")
busy_pid=
cleanup() {
  if [ -n "$busy_pid" ]; then
    # The busy loop leads its own process group: stop it and the compilers under it.
    kill -TERM -- "-$busy_pid" 2>/dev/null
    wait "$busy_pid" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "$busy" = 1 ]; then
  # shellcheck disable=SC2016 # expanded by the inner shell
  setsid "${on_cpus[@]}" bash -c '
    root=$1 dir=$2 jobs=$3
    while :; do
      rm -rf "$dir"
      cmake -S "$root" --preset asan -B "$dir" >/dev/null 2>&1 &&
        cmake --build "$dir" --parallel "$jobs" >/dev/null 2>&1
      echo "busy build finished" >>"$dir.count"
    done' busy "$root" "$scratch/busy-build" "$jobs" &
  busy_pid=$!
fi

labels='^(e2e|hardening)$'
what="e2e-loop: $runs runs of ctest -L '${labels}' -LE memcheck --parallel $jobs in $build"
[ -n "$pin" ] && what+=", pinned to CPUs $pin"
[ "$busy" = 1 ] && what+=", machine busy (asan build, $jobs jobs)"
echo "$what"

declare -A failures=()
passes=0
done_runs=0
start=$(date +%s)
for run in $(seq "$runs"); do
  log=$scratch/run.log
  t0=$(date +%s)
  "${on_cpus[@]}" ctest --test-dir "$build" -L "$labels" -LE memcheck --parallel "$jobs" --output-on-failure \
    --timeout 900 >"$log" 2>&1
  status=$?
  t1=$(date +%s)
  done_runs=$run
  # ctest's summary lines: "  3/9 Test #80: e2e_win ....   Passed    4.15 sec"
  results=$(grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log")
  bad=$(echo "$results" | grep -vE '( Passed|\*\*\*Skipped) ' |
    sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .*$/\1/')
  passed=$(echo "$results" | grep -c ' Passed ')
  skipped=$(echo "$results" | grep -c '\*\*\*Skipped ')
  if [ "$status" -eq 0 ] && [ -z "$bad" ] && [ "$passed" -gt 0 ]; then
    passes=$((passes + 1))
    note=
    [ "$skipped" -gt 0 ] && note=", $skipped skipped"
    echo "run $run: $passed tests passed$note in $((t1 - t0)) s"
    continue
  fi
  echo "run $run: FAILED after $((t1 - t0)) s (ctest status $status)"
  [ "$passed" -eq 0 ] && [ -z "$bad" ] && bad="(no_test_passed)"
  for name in $bad; do
    failures[$name]=$((${failures[$name]:-0} + 1))
    grep -E "Test +#[0-9]+: $name " "$log"
  done
  echo "---- ctest output of run $run ----"
  cat "$log"
  echo "---- end of output ----"
  break
done
end=$(date +%s)

busy_builds=0
[ -f "$scratch/busy-build.count" ] && busy_builds=$(wc -l <"$scratch/busy-build.count")
echo
echo "runs: $done_runs of $runs, passed: $passes, failed: $((done_runs - passes))"
for name in "${!failures[@]}"; do
  echo "  $name: ${failures[$name]} failure(s)"
done
echo "total time: $((end - start)) s ($(( (end - start) / (done_runs > 0 ? done_runs : 1) )) s a run)"
[ "$busy" = 1 ] && echo "busy builds finished meanwhile: $busy_builds"
[ "$passes" -eq "$runs" ]
