#!/usr/bin/env bash
# Usage: bench/acquisizione_latenza.sh BUILD_DIR
set -euo pipefail
"$1/bench/acquisizione_latenza" "${@:2}"
