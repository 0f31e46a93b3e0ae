#!/usr/bin/env bash
# The readings file: append and count, each against its floor in the same run.
# Usage: bench/record.sh BUILD_DIR   (measures on the disk that holds BUILD_DIR)
set -euo pipefail
build=${1:?build folder}
cartella=$(mktemp -d "$build/bench-record.XXXXXX")
trap 'rm -rf "$cartella"' EXIT
"$build/bench/record" "$cartella"
