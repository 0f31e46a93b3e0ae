#!/usr/bin/env bash
# Runs every benchmark script bench/*.sh against a Release build in
# build-bench/ (apart from build/, which the tests use) and prints its figures.
# Usage: bench/run.sh [NAME...]   (NAME: a script's name without .sh)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build-bench -j"$(nproc)" >/dev/null
status=0
for script in bench/*.sh; do
  nome=$(basename "$script" .sh)
  [ "$nome" = run ] && continue
  if [ $# -gt 0 ] && [[ " $* " != *" $nome "* ]]; then continue; fi
  echo "== $nome"
  bash "$script" build-bench || status=1
done
exit $status
