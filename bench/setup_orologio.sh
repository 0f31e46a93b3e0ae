#!/usr/bin/env bash
# The setup page's live clock: CPU while the page is open and the delay from
# the change of the second to the clock on the LCD. $1: the build folder.
set -euo pipefail
"$1/bench/setup_orologio" "${M90_BENCH_APERTA:-20}" "${M90_BENCH_BASE:-10}"
