#!/usr/bin/env bash
# Root builds the tests of a checkout in a folder that only root can reach
# (a checkout under /root, a mktemp -d): the build does not run the test
# programs (as the ordinary user of the tests, who could not reach them)
# to list their tests; ctest lists them when it runs.
# Usage: costruzione_radice.sh BUILD_DIR SOURCE_DIR
# needs root: a folder of root's own that the tests' ordinary user cannot reach
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
sorgenti=$(cd "$2" && pwd)
command -v cmake >/dev/null || { echo "SKIP: no cmake"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "SKIP: only root has a folder that the tests' ordinary user cannot reach"; exit 77; }
cartella=$(mktemp -d /tmp/m90-e2e-radice-XXXXXX)
trap 'rm -rf "$cartella"' EXIT
da_mostrare() { [ -s "$cartella/log" ] && tail -n 30 "$cartella/log"; }
chmod 700 "$cartella"
utente=${M90_UTENTE_PROVE:-65534}
! setpriv --reuid="$utente" --regid="$utente" --clear-groups test -x "$cartella" ||
  fallito "uid $utente can reach $cartella"
copia=$cartella/src
mkdir "$copia"
tar -C "$sorgenti" --exclude='./build*' --exclude=./disk --exclude=./.git -cf - . | tar -C "$copia" -xf -
cmake -S "$copia" -B "$copia/build" -DBUILD_TESTING=ON >"$cartella/log" 2>&1 || fallito "configure"
# The smallest test program, listed as every other one is.
cmake --build "$copia/build" --target test_dos -j2 >"$cartella/log" 2>&1 || fallito "the build of test_dos failed"
riuscito
