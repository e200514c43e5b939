#!/usr/bin/env bash
# The dev loop: builds this tree's extension module incrementally and lays out
# an importable `tidewell` package in build/dev/python, installing nothing:
#
#     tools/dev.sh && PYTHONPATH=build/dev/python python3 -m pytest tests/python
#
# tools/dev.sh [--tests] [PYTHON...]   builds the module for each PYTHON
# (default: python3) and for those of earlier runs, in one build directory,
# build/release: the core is compiled once and only the Python layer per
# interpreter. Each module's file name carries its interpreter's tag, so all
# share build/dev/python. --tests builds the C++ tests there too (tools/test.sh).
# TIDEWELL_JOBS sets the build's parallelism (default 4). Warnings are errors,
# as in tools/test.sh, which reuses this build; TIDEWELL_WERROR=0 makes them
# warnings (and the next tools/test.sh recompiles everything).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tests=""
if [ "${1:-}" = "--tests" ]; then tests=1; shift; fi
[ $# -gt 0 ] || set -- python3

build="$root/build/release"
package="$root/build/dev/python"
exes=()
for py in "$@"; do
  exes+=("$("$py" -c 'import sys; print(sys.executable)')")
done
# cmake and ninja from the project venv of the first interpreter
# (tools/setup.sh), when there is one.
tag="$("${exes[0]}" -c 'import sys; print("cp%d%d" % sys.version_info[:2])')"
if [ -d "$root/.venv/$tag/bin" ]; then PATH="$root/.venv/$tag/bin:$PATH"; fi

# The interpreters built for so far stay in the list, after the ones named
# now; the tables come from the first interpreter of the first configure.
list=("${exes[@]}")
args=()
if [ -f "$build/CMakeCache.txt" ]; then
  earlier="$(sed -n 's/^TIDEWELL_PYTHONS:STRING=//p' "$build/CMakeCache.txt")"
  if [ -n "$earlier" ]; then IFS=';' read -r -a more <<<"$earlier"; list+=("${more[@]}"); fi
else
  args+=(-DTIDEWELL_BUILD_TESTS=OFF -DPython_EXECUTABLE="${exes[0]}")
fi
pythons="$(printf '%s\n' "${list[@]}" | awk '!seen[$0]++' | paste -sd';' -)"
if [ -n "$tests" ]; then args+=(-DTIDEWELL_BUILD_TESTS=ON); fi
werror=ON
if [ "${TIDEWELL_WERROR:-1}" = 0 ]; then werror=OFF; fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEWELL_BUILD_MODULE=ON \
  -DTIDEWELL_PYTHONS="$pythons" -DTIDEWELL_PACKAGE_DIR="$package" \
  -DTIDEWELL_WERROR="$werror" "${args[@]}" >/dev/null
if [ -n "$tests" ]; then
  cmake --build "$build" --parallel "${TIDEWELL_JOBS:-4}"
else
  cmake --build "$build" --parallel "${TIDEWELL_JOBS:-4}" --target tidewell_package
fi
