#!/usr/bin/env bash
# ./run.sh as the operator meets it, in a copy of the checkout (its build/
# is the copy's, not the one the tests run from): --help, --version and a
# wrong option; a first start that says what it builds, builds the two
# programs and nothing of the tests, makes disk/ with the logo and shows the
# menu. Then the build switches: the same build/ configured with the tests
# and back rebuilds neither program, and a configuration that finds no
# GoogleTest says the tests are left out instead of stopping. Last, the DOS
# form where the compiler cannot build it at first and can later.
# Usage: lancio.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
for comando in tmux cmake tar; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
cartella=$(mktemp -d /tmp/m90-e2e-lancio-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$cartella"; }
tmux_inizio lancio pulisci

copia=$cartella/src
mkdir "$copia"
tar -C "$sorgenti" --exclude='./build*' --exclude=./disk --exclude=./.git -cf - . | tar -C "$copia" -xf -

# The options: answered at once, before anything is installed or built.
"$copia/run.sh" --help >"$cartella/out" 2>"$cartella/err" || fallito "--help: exit status $?"
grep -q '^usage: ./run.sh \[--dos\] \[MORVIKB|MORVIK\] \[FOLDER\]$' "$cartella/out" || fallito "--help: $(cat "$cartella/out")"
[ ! -s "$cartella/err" ] || fallito "--help wrote on standard error: $(cat "$cartella/err")"
# Every setting the host reads is named, with the scanner's example.
for nome in $(grep -o '"M90_[A-Z_]*"' "$sorgenti/HOST/PC/Impostazioni.cpp" | tr -d '"' | sort -u); do
  grep -q "^  $nome " "$cartella/out" || fallito "--help does not name $nome: $(cat "$cartella/out")"
done
grep -qF 'M90_SCANNER=/tmp/scanner ./run.sh' "$cartella/out" || fallito "--help has no scanner example"
"$copia/test.sh" --help >"$cartella/out" 2>"$cartella/err" || fallito "test.sh --help: exit status $?"
grep -q '^usage: ./test.sh$' "$cartella/out" && [ ! -s "$cartella/err" ] || fallito "test.sh --help: $(cat "$cartella/out" "$cartella/err")"
"$copia/run.sh" --version >"$cartella/out" 2>"$cartella/err" || fallito "--version: exit status $?"
# The version the build writes into Versione.h, from the same project() line.
versione=$(sed -n 's/^#define M90_VERSIONE "\(.*\)"$/\1/p' "$build/versione/Versione.h")
[ -n "$versione" ] || fallito "no M90_VERSIONE in $build/versione/Versione.h"
[ "$(wc -l <"$cartella/out")" -eq 1 ] && grep -q " $versione\$" "$cartella/out" || fallito "--version: $(cat "$cartella/out")"
for opzione in -x --oops "MORVIKB --keep"; do
  esito=0
  # shellcheck disable=SC2086
  "$copia/run.sh" $opzione >"$cartella/out" 2>"$cartella/err" || esito=$?
  [ $esito -eq 2 ] || fallito "'$opzione': exit status $esito"
  [ "$(wc -l <"$cartella/err")" -eq 1 ] || fallito "'$opzione': $(cat "$cartella/err")"
  [ ! -s "$cartella/out" ] || fallito "'$opzione' wrote on standard output"
done
[ ! -e "$copia/build" ] || fallito "an option made build/"

# First start: the programs alone, said on standard error while it builds.
tm new-session -d -s m90 -x 80 -y 24 \
  "cd $copia && env LANG=C.UTF-8 LC_ALL=C.UTF-8 ./run.sh MORVIKB 2>$cartella/avvio.err; echo \$? >$cartella/rc; sleep 60"
sullo_schermo "MENU" 240 || fallito "the menu never came: $(cat "$cartella/avvio.err")"
grep -qx "Building MORVIKB and MORVIK into $copia/build/ ..." "$cartella/avvio.err" || fallito "standard error: $(cat "$cartella/avvio.err")"
[ -x "$copia/build/MORVIKB" ] && [ -x "$copia/build/MORVIK" ] || fallito "the programs were not built"
grep -qx 'BUILD_TESTING:BOOL=OFF' "$copia/build/CMakeCache.txt" || fallito "build/ was configured with the tests"
prove=$(find "$copia/build" -type f -perm -u+x \( -name 'test_*' -o -name 'ripeti_*' -o -name 'acquisizione_*' -o -name record -o -name trasmissione \) -print)
[ -z "$prove" ] || fallito "run.sh built tests or benchmarks: $prove"
cmp -s "$copia/disk/LOGO2.MAT" "$copia/logo/LOGO2.MAT" || fallito "disk/ has no shipped LOGO2.MAT"
tasti Escape
[ "$(uscita "$cartella/rc" 30)" = 0 ] || fallito "exit status $(cat "$cartella/rc" 2>/dev/null)"

# What a build of the two programs compiles or links.
rifatto() { cmake --build "$copia/build" --target MORVIKB MORVIK 2>&1 | grep -E 'Building|Linking' || true; }
cmake -S "$copia" -B "$copia/build" -DBUILD_TESTING=ON >"$cartella/conf.log" 2>&1 || { cat "$cartella/conf.log" >&2; fallito "configure with the tests"; }
r=$(rifatto)
[ -z "$r" ] || fallito "switching the tests on rebuilt the programs: $r"
cmake -S "$copia" -B "$copia/build" -DBUILD_TESTING=OFF >"$cartella/conf.log" 2>&1 || { cat "$cartella/conf.log" >&2; fallito "configure without the tests"; }
r=$(rifatto)
[ -z "$r" ] || fallito "switching the tests off rebuilt the programs: $r"
[[ $(cd "$copia/build" && ctest -N) == *"Total Tests: 0"* ]] || fallito "ctest still lists the tests of the build with them"

# No GoogleTest: the programs still configure, the tests are said to be left out.
cmake -S "$copia" -B "$copia/build" -DBUILD_TESTING=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$cartella/conf.log" 2>&1 ||
  { cat "$cartella/conf.log" >&2; fallito "configure without GoogleTest stopped"; }
grep -q "GoogleTest not found.*tests.*left out" "$cartella/conf.log" || fallito "no word on the tests left out: $(cat "$cartella/conf.log")"
r=$(rifatto)
[ -z "$r" ] || fallito "without GoogleTest the programs were rebuilt: $r"
[[ $(cmake --build "$copia/build" --target help) != *test_MORVIKB* ]] || fallito "test_MORVIKB is a target without GoogleTest"

# The DOS form where the 16-bit check fails first (a flag that no 16-bit
# build takes stands in for a missing g++-multilib), in a copy of its own:
# the configuration says why it is left out; ./run.sh --dos stops with the
# same reason; once the check can pass, the next configuration makes it
# again and passes.
if [ -e "$build/dos/MORVIKB.COM" ] && [ -x "$build/M90" ]; then
  dos=$cartella/dos
  mkdir "$dos"
  tar -C "$copia" --exclude='./build*' --exclude=./disk -cf - . | tar -C "$dos" -xf -
  cmake -S "$dos" -B "$dos/build" -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS=-mcmodel=large >"$cartella/conf.log" 2>"$cartella/conf.err" ||
    { cat "$cartella/conf.log" "$cartella/conf.err" >&2; fallito "configure where the 16-bit check fails"; }
  grep -q "cannot build 16-bit code.*left out. The compiler said: .*error: .*large" "$cartella/conf.err" ||
    fallito "the configuration does not say why the DOS form is left out: $(cat "$cartella/conf.err")"
  esito=0
  "$dos/run.sh" --dos </dev/null >"$cartella/out" 2>"$cartella/err" || esito=$?
  [ $esito = 1 ] || fallito "run.sh --dos where the DOS form cannot be built: exit status $esito"
  grep -q "cannot build 16-bit code.*error: .*large" <(tr -s ' \n' '  ' <"$cartella/err") ||
    fallito "run.sh --dos does not say why: $(cat "$cartella/err")"
  [ ! -e "$dos/build/MORVIKB" ] || fallito "run.sh --dos built the native programs before saying the DOS form cannot be"
  cmake -S "$dos" -B "$dos/build" -DCMAKE_CXX_FLAGS= >"$cartella/conf.log" 2>"$cartella/conf.err" ||
    { cat "$cartella/conf.log" "$cartella/conf.err" >&2; fallito "configure where the 16-bit check passes"; }
  grep -qx 'M90_DOS_POSSIBILE:INTERNAL=TRUE' "$dos/build/CMakeCache.txt" ||
    fallito "the failed 16-bit check was not made again: $(grep M90_DOS "$dos/build/CMakeCache.txt")"
  ! grep -q "left out" "$cartella/conf.err" || fallito "still left out: $(cat "$cartella/conf.err")"
fi

riuscito
