#!/usr/bin/env bash
# Installs what is missing, builds the two programs into build/ (without the
# tests: BUILD_TESTING off) and starts one in the current terminal.
#   ./run.sh [--dos] [MORVIKB|MORVIK] [FOLDER]
# --dos starts the terminal's own .COM program in the emulated terminal M90
# instead of the native PC program. FOLDER is the terminal's disk (default disk/ in the checkout); when it is
# missing it is created with the shipped LOGO2.MAT.
set -euo pipefail
radice=$(cd "$(dirname "$0")" && pwd)

uso="usage: ./run.sh [--dos] [MORVIKB|MORVIK] [FOLDER]"
dos=0
argomenti=()
for parola in "$@"; do
  case $parola in
  --help)
    cat <<EOF
$uso
Installs the Debian packages that are missing (with apt-get when run as root;
otherwise prints the one line that installs them, and stops), builds
MORVIKB and MORVIK into build/ and starts the program (default MORVIKB) in
this terminal, in FOLDER: the terminal's disk, default disk/ in the checkout,
created with the shipped LOGO2.MAT when it is missing. A folder that exists
is used as it is.
  --dos      start the terminal's own program, build/dos/MORVIKB.COM (or
             MORVIK.COM), in the emulated terminal build/M90: the very file
             that is copied to the handheld, on the same screen, keys,
             scanner and transfer. It needs two packages more
             (g++-multilib, libunicorn-dev), installed in the same way, and
             stops with the reason when the DOS form cannot be built
  --help     this text
  --version  the package version
The program reads these settings from the environment, each optional:
  M90_SCANNER         the scanner line: a FIFO, a pty or a serial device
                      (none: only the Tab scan key)
  M90_SCANNER_SPEED   its baud rate when it is a serial device (9600)
  M90_KERMIT_LINE     a serial device (or pty) for the transfer (none: TCP)
  M90_KERMIT_SPEED    its baud rate (9600)
  M90_KERMIT_PORT     the TCP port on 127.0.0.1 the transfer waits on (1649)
  M90_KERMIT_TIMEOUT  seconds without a packet that end the transfer (300)
  M90_AUDIO           the beeper's ALSA device, or none for silence (default)
For example, with a scanner writing codes into a FIFO:
  mkfifo /tmp/scanner; M90_SCANNER=/tmp/scanner ./run.sh
EOF
    exit 0 ;;
  --version)
    . "$radice/scripts/dipendenze.sh"
    versione=$(m90_versione "$radice") || exit 1
    echo "run.sh (m90-morvi) $versione"
    exit 0 ;;
  --dos) dos=1 ;;
  -*) echo "run.sh: unknown option $parola ($uso)" >&2; exit 2 ;;
  *) argomenti+=("$parola") ;;
  esac
done
set -- ${argomenti[@]+"${argomenti[@]}"}
[ $# -le 2 ] || { echo "run.sh: too many arguments ($uso)" >&2; exit 2; }
programma=${1:-MORVIKB}
case $programma in
  MORVIKB|MORVIK) ;;
  *) echo "run.sh: no program $programma ($uso)" >&2; exit 2 ;;
esac
cartella=${2:-$radice/disk}

. "$radice/scripts/dipendenze.sh"
# The DOS form's packages only for --dos: the native programs need none.
if [ $dos -eq 1 ]; then
  m90_installa $M90_PACCHETTI_RUN $M90_PACCHETTI_DOS
else
  m90_installa $M90_PACCHETTI_RUN
fi

echo "Building MORVIKB and MORVIK into $radice/build/ ..." >&2
# With --dos a DOS form that cannot be built ends the configuration, which
# says why; without it the configuration's notices say what is left out.
forma_dos=AUTO
[ $dos -eq 0 ] || forma_dos=ON
registro=$(mktemp)
avvisi=$(mktemp)
trap 'rm -f "$registro" "$avvisi"' EXIT
if ! cmake -S "$radice" -B "$radice/build" -DBUILD_TESTING=OFF -DM90_DOS=$forma_dos >"$registro" 2>"$avvisi"; then
  cat "$avvisi" >&2
  exit 1
fi
cat "$avvisi" >&2
if ! cmake --build "$radice/build" -j"$(nproc)" >"$registro" 2>&1; then
  cat "$registro" >&2
  exit 1
fi
rm -f "$registro" "$avvisi"
trap - EXIT

if [ ! -d "$cartella" ]; then
  mkdir -p "$cartella"
  cp "$radice/logo/LOGO2.MAT" "$cartella/LOGO2.MAT"
fi
cd "$cartella"
if [ $dos -eq 1 ]; then
  exec "$radice/build/M90" "$radice/build/dos/$programma.COM"
fi
exec "$radice/build/$programma"
