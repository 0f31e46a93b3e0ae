#!/usr/bin/env bash
# Installs what is missing, checks that the C++ sources are as .clang-format
# describes them, builds into build/ with the tests (BUILD_TESTING)
# and runs every test through ctest, lintian on the Debian package among them;
# then builds the unit tests again with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs them there; last, it
# runs the fuzz targets for a bounded time (fuzz/run.sh).
set -euo pipefail
radice=$(cd "$(dirname "$0")" && pwd)
uso="usage: ./test.sh"
for parola in "$@"; do
  case $parola in
  --help)
    cat <<EOF
$uso
Installs the Debian packages that are missing (with apt-get when run as root;
otherwise prints the one line that installs them, and stops), those of the
terminal's DOS form and dosbox where they can be had (where the DOS form's
are installed, a DOS form that does not build fails the run), checks the
C++ sources against .clang-format (clang-format -i FILE applies it), builds the
programs and their tests into build/, and runs every test with ctest; then
the unit tests again under AddressSanitizer and UBSan (build-asan/), then
each fuzz target for M90_FUZZ_SECONDI seconds (20 unless set; build-fuzz/).
Run by root, the tests run as an ordinary user (uid M90_UTENTE_PROVE, 65534
unless set), as operators do; only those that need root keep it (ctest
label radice: they mount a disk of their own, or run a second user). Run
by another user, those tests say why they skip. Every skip prints its
reason after the ctest summary.
  --help     this text
  --version  the package version
EOF
    exit 0 ;;
  --version)
    . "$radice/scripts/dipendenze.sh"
    versione=$(m90_versione "$radice") || exit 1
    echo "test.sh (m90-morvi) $versione"
    exit 0 ;;
  *) echo "test.sh: unknown argument $parola ($uso)" >&2; exit 2 ;;
  esac
done
cd "$radice"
. scripts/dipendenze.sh
m90_installa $M90_PACCHETTI_RUN $M90_PACCHETTI_TEST -- $M90_PACCHETTI_DOS $M90_PACCHETTI_DOS_TEST
# Where its packages are installed, a DOS form that does not build fails the
# run (M90_DOS=ON) rather than skip its tests.
forma_dos=AUTO
[ -n "$(m90_mancanti $M90_PACCHETTI_DOS)" ] || forma_dos=ON
# A UTF-8 locale for the terminal tests.
if ! locale -a 2>/dev/null | grep -qi '^c\.utf-\?8$'; then
  echo "no C.UTF-8 locale" >&2
fi
# What root builds, the ordinary user of the tests must read.
umask 022

if [ "$(id -u)" -eq 0 ]; then
  utente=${M90_UTENTE_PROVE:-65534}
  # A checkout the ordinary user cannot reach (under /root, say) is tested
  # as a copy that it can.
  if ! setpriv --reuid="$utente" --regid="$utente" --clear-groups test -r "$radice/tests/utente_comune.sh"; then
    copia=$(mktemp -d /tmp/m90-prove-copia.XXXXXX)
    chmod 755 "$copia"
    echo "uid $utente cannot read $radice: testing a copy in $copia" >&2
    tar -C "$radice" --exclude='./build*' -cf - . | tar -C "$copia" -xf -
    esito=0
    "$copia/test.sh" || esito=$?
    rm -rf "$copia"
    exit $esito
  fi
fi

# ---- Format -----------------------------------------------------------------
# The C++ sources as .clang-format describes them, checked before anything is
# built: the files tracked by git (every file under the tree's own folders
# where this is not a git checkout).
if git -C "$radice" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sorgenti < <(git -C "$radice" ls-files '*.cpp' '*.h' '*.hpp')
else
  mapfile -t sorgenti < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print | sed 's|^\./||' | sort)
fi
[ ${#sorgenti[@]} -gt 0 ] || { echo "test.sh: no C++ sources found to check against .clang-format" >&2; exit 1; }
esito=0
errori=$(clang-format --dry-run --Werror "${sorgenti[@]}" 2>&1 >/dev/null) || esito=$?
if [ $esito -ne 0 ]; then
  fuori=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$errori" | sort -u | tr '\n' ' ')
  if [ -n "$fuori" ]; then
    echo "test.sh: not formatted as .clang-format says (clang-format -i FILE): ${fuori% }" >&2
  else
    echo "test.sh: clang-format failed: $(head -n 1 <<<"$errori")" >&2
  fi
  exit 1
fi
# ---- end of format ----------------------------------------------------------

# ctest with every test it has (none found is a failure), then the reason
# of each skip.
prove() {  # BUILD_DIR CTEST_ARGS...
  local cartella=$1 esito=0
  shift
  (cd "$cartella" && ctest --output-on-failure --no-tests=error --output-junit "$cartella/prove.xml" "$@") || esito=$?
  python3 tests/saltati.py "$cartella/prove.xml" || true
  return $esito
}

jobs=$(nproc)
# Warning-free is checked: every warning is an error here, with g++ and,
# in build-clang/, with clang (the programs alone).
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DM90_WERROR=ON -DM90_DOS=$forma_dos
cmake --build build -j"$jobs"
# (The .COM programs are g++'s alone: left out there.)
CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DM90_WERROR=ON -DM90_DOS=OFF >/dev/null
cmake --build build-clang -j"$jobs"
prove "$radice/build" -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DM90_SANITIZE=ON -DBUILD_TESTING=ON -DM90_DOS=$forma_dos
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 prove "$radice/build-asan" -j"$jobs" -LE e2e

# ---- Fuzzing ----------------------------------------------------------------
# Every libFuzzer target (clang, with AddressSanitizer and UBSan) into
# build-fuzz/, all at once, each for M90_FUZZ_SECONDI seconds (20 unless
# set), from the seed corpus and the kept regressions in fuzz/.
M90_WERROR=ON fuzz/run.sh build-fuzz "${M90_FUZZ_SECONDI:-20}"
# ---- end of fuzzing ---------------------------------------------------------
