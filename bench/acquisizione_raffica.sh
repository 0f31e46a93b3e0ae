#!/usr/bin/env bash
# Usage: bench/acquisizione_raffica.sh BUILD_DIR
set -euo pipefail
"$1/bench/acquisizione_raffica" "${@:2}"
