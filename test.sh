#!/usr/bin/env bash
# Installs what is missing, builds into build/ with the tests (BUILD_TESTING)
# and runs every test through ctest, lintian on the Debian package among them;
# then builds the unit tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs them there; last, it
# runs the fuzz targets for a bounded time (fuzz/run.sh).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/dipendenze.sh
m90_installa $M90_PACCHETTI_RUN $M90_PACCHETTI_TEST
# A UTF-8 locale for the terminal tests.
if ! locale -a 2>/dev/null | grep -qi '^c\.utf-\?8$'; then
  echo "no C.UTF-8 locale" >&2
fi

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DM90_SANITIZE=ON -DBUILD_TESTING=ON
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs" -LE e2e)

# ---- Fuzzing ----------------------------------------------------------------
# Every libFuzzer target (clang, with AddressSanitizer and UBSan) into
# build-fuzz/, all at once, each for M90_FUZZ_SECONDI seconds (20 unless
# set), from the seed corpus and the kept regressions in fuzz/.
fuzz/run.sh build-fuzz "${M90_FUZZ_SECONDI:-20}"
# ---- end of fuzzing ---------------------------------------------------------
