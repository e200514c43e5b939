#!/usr/bin/env bash
# Runs every test of the current source: the C++ unit tests (GoogleTest
# through CTest), the same suite again under AddressSanitizer/
# UndefinedBehaviorSanitizer (it holds the corpus, html5lib and fuzz runs of
# the whole entry), and the Python suite on every interpreter of
# tools/pythons.sh against the module rebuilt from this tree (tools/dev.sh),
# never an installed one. Warnings are errors in every build.
# The C++ tests and the modules share one build of the core, build/release,
# the dev loop's (tools/setup.sh leaves it built); the sanitizer build is
# build/asan, whose tests CTest runs a process per test suite.
# The tests read the shared corpus at ../shared/corpus; without it the tests
# that need it are skipped, or fail with TIDEWELL_REQUIRE_CORPUS=1 (CI).
# TIDEWELL_SKIP_SANITIZE=1 leaves out the sanitizer pass for a quick local run;
# TIDEWELL_JOBS sets the parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="${TIDEWELL_JOBS:-$(nproc)}"

# The real pages, html5lib cases and ground truth the tests read.
if [ ! -d ../shared/corpus ]; then
  echo "note: no test corpus at $(cd .. && pwd)/shared/corpus: the tests that need it are skipped" \
    "(TIDEWELL_REQUIRE_CORPUS=1 makes them fail, as in CI)" >&2
fi
export TIDEWELL_JOBS="$jobs" TIDEWELL_WERROR=1

# cmake and ninja from the first project venv when they are not on PATH.
for venv in .venv/*/bin; do
  if [ -d "$venv" ]; then PATH="$PATH:$root/$venv"; break; fi
done

pythons=($(tools/pythons.sh))
# The core once, the C++ tests, and the module for every interpreter.
tools/dev.sh --tests "${pythons[@]}"
ctest --test-dir build/release --output-on-failure --parallel "$jobs"

if [ "${TIDEWELL_SKIP_SANITIZE:-0}" != 1 ]; then
  echo "== C++ tests under ASan/UBSan"
  # -O1 with line tables only: half the compile time of -O2 -g, reports
  # still name file and line.
  cmake -S . -B build/asan -G Ninja -DTIDEWELL_BUILD_MODULE=OFF -DTIDEWELL_BUILD_TESTS=ON \
    -DTIDEWELL_SANITIZE=ON -DTIDEWELL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
  cmake --build build/asan --parallel "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure --parallel "$jobs"
fi

# Each interpreter's pytest run is one process: the runs go side by side, up
# to one more than TIDEWELL_JOBS at a time (three on two cores end together,
# after one and a half runs' time, where two and then one took two), and each
# is printed whole, in turn.
slots=$((jobs + 1))
logs="$root/build/pytest"
rm -rf "$logs" && mkdir -p "$logs"
run_pytest() {  # tag runner
  echo "== pytest on $("$2" --version) against build/dev/python"
  PYTHONPATH="$root/build/dev/python" TIDEWELL_EXPECT_PACKAGE="$root/build/dev/python/tidewell" \
    "$2" -m pytest -q -p no:cacheprovider tests/python
}
pids=()
tags=()
failed=0
report() {  # index: waits for that run and prints its output
  local status=0
  wait "${pids[$1]}" || status=$?
  cat "$logs/${tags[$1]}.log"
  if [ "$status" != 0 ]; then failed=1; fi
}
for py in "${pythons[@]}"; do
  tag="$("$py" -c 'import sys; print("cp%d%d" % sys.version_info[:2])')"
  runner="$py"
  if [ -x ".venv/$tag/bin/python" ]; then runner=".venv/$tag/bin/python"; fi
  if [ "${#pids[@]}" -ge "$slots" ]; then report $((${#pids[@]} - slots)); fi
  run_pytest "$tag" "$runner" >"$logs/$tag.log" 2>&1 &
  pids+=($!)
  tags+=("$tag")
done
for ((i = ${#pids[@]} > slots ? ${#pids[@]} - slots : 0; i < ${#pids[@]}; i++)); do report "$i"; done
exit "$failed"
