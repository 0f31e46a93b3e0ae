#!/usr/bin/env bash
# Usage: bench/acquisizione_cpu.sh BUILD_DIR
set -euo pipefail
"$1/bench/acquisizione_cpu" "${@:2}"
