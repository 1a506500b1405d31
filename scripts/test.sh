#!/usr/bin/env bash
# Sets up, then builds and runs every test: the whole suite under AddressSanitizer with
# UndefinedBehaviorSanitizer (build/test); the test programs whose code runs more than one thread
# (CTest label "threads") and the fuzz inputs under ThreadSanitizer (build/tsan); the pixel tests once
# more in an optimised build, where the vectorised loop copies run (build/vectors); every fuzz target,
# built with clang, over its inputs and for a few seconds of fuzzing; then a two-minute soak of the demo
# and the memory road (scripts/memory.sh), both with the optimised build's player. The other builds are
# made while the first suite runs, and the optimised pixel tests, the soak, the memory road and the fuzz
# targets run beside the second suite (their output follows it). A step that fails does not stop the
# others: the command fails at the end, naming them. Each step's time is printed as it ends, and all of
# them at the end, with the number of processors and the compiler cache's hits.
# The tests that open windows on virtual displays (CTest label "window") keep to the
# pace of a window: those of the two sanitizer builds run in steps of their own once nothing runs
# beside them, after the builds (build/test's) and after the steps beside the thread checker's suite
# (build/tsan's); those of the optimised and plain-loop builds are left out.
# The graphics tests run once more on the pixel effects' plain loops alone (build/plain, built while the
# first suite runs and run beside the second).
set -euo pipefail
cd "$(dirname "$0")/.."
logs=$PWD/build/test-steps
mkdir -p "$logs"
rm -f "$logs"/*.result "$logs"/*.log

# step NAME COMMAND...: runs the command, prints and records its time and whether it passed.
step() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "$rc $((SECONDS - start))" >"$logs/$name.result"
  printf 'test: step %-12s %5d s  %s\n' "$name" $((SECONDS - start)) "$([ $rc = 0 ] && echo ok || echo "FAILED ($rc)")"
}
# quiet NAME COMMAND...: a step whose output goes to its log (for steps beside another).
quiet() {
  local name=$1
  shift
  step "$name" "$@" >"$logs/$name.log" 2>&1
}
passed() { [ -f "$logs/$1.result" ] && [ "$(cut -d' ' -f1 "$logs/$1.result")" = 0 ]; }
show() { echo "---- $1 ----"; cat "$logs/$1.log"; }

# The builds that the later steps need, one after another: the plain-loop graphics tests, the thread
# checker's, the optimised one (its tests and the player for the soak) and the fuzz targets'.
later_builds() {
  quiet build-plain bash scripts/build.sh plain
  quiet build-tsan bash scripts/build.sh tsan
  quiet build-vectors bash scripts/build.sh vectors
  quiet build-fuzz bash scripts/fuzz.sh build
}
# The steps beside the thread checker's suite.
beside_tsan() {
  # The plain-loop graphics tests and the optimised pixel and platform tests, less those with a window:
  # those are left out of these builds (the window steps run the sanitizer builds' window tests only).
  passed build-plain && quiet plain ctest --test-dir build/plain --output-on-failure -j 2 --timeout 300 \
    -R '^gfx_tests:' -LE window
  passed build-vectors && quiet vectors ctest --test-dir build/vectors --output-on-failure -j 2 --timeout 300 \
    -R '^(gfx_tests|platform_tests):' -LE window
  passed build-vectors && quiet soak env SOAK_FLAVOUR=vectors bash scripts/soak.sh 2
  passed build-vectors && quiet memory env MEMORY_FLAVOUR=vectors bash scripts/memory.sh
  passed build-fuzz && quiet fuzz bash scripts/fuzz.sh ci
  return 0
}

total=$SECONDS
step setup bash scripts/setup.sh
# What the times below depend on: the processors, and whether a compiler cache served objects (its
# hits and misses over the run; other builds on the machine meanwhile count too).
cache_counts() {
  ccache --print-stats 2>/dev/null |
    awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ {h += $2} $1 == "cache_miss" {m = $2} END {print h + 0, m + 0}'
}
cache="none installed"
if command -v ccache >/dev/null; then
  if [ -n "${CCACHE_DISABLE:-}" ]; then cache="disabled (CCACHE_DISABLE)"; else cache="ccache"; fi
  read -r hits0 misses0 < <(cache_counts)
fi
echo "test: $(nproc) processors; compiler cache: $cache"

step build-test bash scripts/build.sh test
# Each batched target of the test build read as one unit: a file-local name that two sources share
# fails here, whichever batches hold them.
step one-unit cmake --build build/test -j "${BUILD_JOBS:-$(nproc)}" --target one_unit_checks
later_builds &
builds=$!
passed build-test && step asan ctest --test-dir build/test --output-on-failure -j "$(nproc)" --timeout 300 -LE window
wait "$builds" || true
for b in build-plain build-tsan build-vectors build-fuzz; do passed "$b" || show "$b"; done
passed build-test && step asan-window ctest --test-dir build/test --output-on-failure -j "$(nproc)" --timeout 300 -L window

beside_tsan &
beside=$!
passed build-tsan && step tsan ctest --test-dir build/tsan --output-on-failure -j "$(nproc)" --timeout 300 -L threads
wait "$beside" || true
for s in plain vectors soak memory fuzz; do [ -f "$logs/$s.log" ] && show "$s"; done
passed build-tsan && step tsan-window ctest --test-dir build/tsan --output-on-failure -j "$(nproc)" --timeout 300 -L window

echo "test: steps (seconds):"
failed=()
for s in setup build-test one-unit build-plain build-tsan build-vectors build-fuzz asan asan-window tsan plain vectors soak memory fuzz tsan-window; do
  if [ -f "$logs/$s.result" ]; then
    read -r rc secs <"$logs/$s.result"
    printf '  %-14s %5d  %s\n' "$s" "$secs" "$([ "$rc" = 0 ] && echo ok || echo FAILED)"
    [ "$rc" = 0 ] || failed+=("$s")
  else
    printf '  %-14s     -  not run\n' "$s"
    failed+=("$s")
  fi
done
echo "  total          $((SECONDS - total))"
if [ "$cache" = ccache ]; then
  read -r hits misses < <(cache_counts)
  echo "test: $(nproc) processors; compiler cache: ccache, $((hits - hits0)) hits and $((misses - misses0)) misses"
else
  echo "test: $(nproc) processors; compiler cache: $cache"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "test: failures in ${failed[*]}" >&2
  exit 1
fi
