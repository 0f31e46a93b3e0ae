#!/usr/bin/env bash
# Names from outside in the one line on standard error: a program's
# argument, the .COM file given to M90 (refused at its load or named by a
# fault of the program), a setting's value. Their bytes are escaped (\x1b,
# \n ...): the line holds no control byte but its end, no DEL and no byte
# past ASCII (0x9b is CSI to a terminal that is not in UTF-8), so no name
# retitles, clears or otherwise drives the operator's terminal.
# Usage: errori_mostrati.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux python3; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
for p in MORVIKB MORVIK; do
  [ -x "$build/$p" ] || { echo "SKIP: $build/$p is not built"; exit 77; }
done
cartella=$(mktemp -d /tmp/m90-e2e-errori-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$cartella"; }
tmux_inizio errori_mostrati pulisci

# The file $2 is one line of plain ASCII with its end, and holds the text $3.
pulito() {
  local come=$1 file=$2 atteso=$3
  python3 - "$file" <<'PY' || fallito "$come: standard error is not one escaped line: $(od -c "$file" | head -5)"
import sys
d = open(sys.argv[1], "rb").read()
sys.exit(0 if d.endswith(b"\n") and d.count(b"\n") == 1 and all(0x20 <= b < 0x7F for b in d[:-1]) else 1)
PY
  grep -qF -- "$atteso" "$file" || fallito "$come: standard error: $(cat "$file"), not naming $atteso"
}

# One case: what it is, the exit status, what the line must name, then
# the command. Refused before anything is taken.
caso() {
  local come=$1 stato=$2 atteso=$3 esito=0
  shift 3
  "$@" </dev/null >"$cartella/out" 2>"$cartella/err" || esito=$?
  [ "$esito" = "$stato" ] || fallito "$come: exit status $esito, not $stato"
  pulito "$come" "$cartella/err" "$atteso"
}
esc=$'\e'
titolo=$'\e]2;T\a\e[2J'
caso "MORVIKB, an argument" 2 "unknown argument '\\x1b[2J'" "$build/MORVIKB" "${esc}[2J"
caso "MORVIKB, a second argument" 2 "unknown argument '\\x1b]2;T\\x07" "$build/MORVIKB" --help "$titolo"
caso "MORVIK, an argument" 2 "unknown argument '\\x9b2J\\x7f\\n'" "$build/MORVIK" $'\x9b2J\x7f\n'
if [ -x "$build/M90" ]; then
  printf 'MZ\x90\x00' >"$cartella/${titolo}E.COM"
  : >"$cartella/${titolo}V.COM"
  mkdir "$cartella/${titolo}D.COM"
  caso "M90, a missing .COM" 2 '\x1b]2;T\x07\x1b[2J.COM: cannot read' "$build/M90" "$cartella/${titolo}.COM"
  caso "M90, an .EXE" 2 '\x1b[2JE.COM: an .EXE program' "$build/M90" "$cartella/${titolo}E.COM"
  caso "M90, an empty file" 2 '\x1b[2JV.COM: not a .COM program' "$build/M90" "$cartella/${titolo}V.COM"
  caso "M90, a folder" 2 '\x1b[2JD.COM: not a plain file' "$build/M90" "$cartella/${titolo}D.COM"
  caso "M90, an option" 2 "unknown argument '-\\x1b[2J'" "$build/M90" "-${esc}[2J"
  caso "M90, a second argument" 2 "unknown argument '\\x9b\\n'" "$build/M90" x.COM $'\x9b\n'
fi

# After the screen is taken: a fault of a .COM program names it, and a
# setting's value names itself, as escaped.
avvia() {
  tmux_nuova
  rm -f "$cartella/rc" "$cartella/err"
  { printf 'exec env LANG=C.UTF-8 M90_AUDIO=none'; printf ' %q' "$@"; echo; } >"$cartella/caso.sh"
  tm new-session -d -s m90 -x 80 -y 24 "cd '$cartella' && bash caso.sh 2>err; echo \$? >rc; sleep 60"
}
if [ -x "$build/M90" ] && [ -f "$build/dos/TINT.COM" ]; then
  cp "$build/dos/TINT.COM" "$cartella/${titolo}"$'\x9b.COM'
  avvia "$build/M90" "$cartella/${titolo}"$'\x9b.COM'
  [ "$(uscita "$cartella/rc")" = 3 ] || fallito "the fault: exit status $(cat "$cartella/rc")"
  pulito "the fault" "$cartella/err" 'M90: \x1b]2;T\x07\x1b[2J\x9b.COM: int 15h is not on the M90, at '
fi
avvia M90_SCANNER="$cartella/${esc}[2J" "$build/MORVIKB"
[ "$(uscita "$cartella/rc")" = 2 ] || fallito "the setting: exit status $(cat "$cartella/rc")"
pulito "the setting" "$cartella/err" 'M90_SCANNER='"$cartella"'/\x1b[2J'
riuscito
