#!/usr/bin/env bash
# The emulated terminal build/M90 and DOS's file names and sizes, with the
# tests' own .COM programs (tests/dos/ProveFile.cpp) in a real terminal
# (tmux). A device's name (CON, NUL, AUX, PRN.TXT, ...) is refused by every
# call with DOS's "access denied" (5), a name DOS would not take (*.*, ?.?,
# A"B<C>.|, ...) with "path not found" (3), and neither leaves a file in the
# folder; a file's positions end at 4 GiB - 1, where a write stops, and a
# seek from the start takes CX:DX unsigned.
# Usage: m90_file.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "SKIP: tmux missing"; exit 77; }
[ -x "$build/M90" ] || { echo "SKIP: $build/M90 not built (no libunicorn)"; exit 77; }
[ -f "$build/dos/TNOME.COM" ] || { echo "SKIP: the tests' .COM programs not built (no g++-multilib)"; exit 77; }
dos=$build/dos
cartella=$(mktemp -d /tmp/m90-e2e-m90-file-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$cartella"; }
tmux_inizio m90_file pulisci

da_mostrare() {
  mostra_file "$cartella/d/err"
  echo "-- the folder:"; ls -la "$cartella/d" 2>/dev/null || true
}
# Runs M90 on the program $1 in a fresh 80 x 24 terminal, in the folder
# $cartella/d, until it ends; its status in $cartella/d/rc.
esegui() {
  tmux_nuova
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd '$cartella/d' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_AUDIO=none '$build/M90' '$1' 2>err; echo \$? >rc.new; mv rc.new rc; sleep 60"
  [ "$(uscita "$cartella/d/rc")" = 0 ] || fallito "$(basename "$1"): exit status $(cat "$cartella/d/rc")"
}
# The folder less the test's own files.
altri() { ls -A "$cartella/d" | grep -vxE 'err|rc|NOME.TXT|\.m90-disco\.lock' | tr '\n' ' '; }

# Each name, as TNOME.COM tries it: create (3Ch), open (3Dh), the new name
# of a rename (56h), remove (41h): DOS's error code of each, 00 for none.
while read -r nome atteso; do
  rm -rf "$cartella/d"
  mkdir "$cartella/d"
  printf '%s' "$nome" >"$cartella/d/NOME.TXT"
  esegui "$dos/TNOME.COM"
  aspetta "3C"
  riga=$(schermo | grep -o '3C[0-9A-F][0-9A-F] 3D[0-9A-F][0-9A-F] 56[0-9A-F][0-9A-F] 41[0-9A-F][0-9A-F]' || true)
  [ "$riga" = "$atteso" ] || fallito "'$nome': '$riga', not '$atteso'"
  [ -z "$(altri)" ] || fallito "'$nome': left in the folder: $(altri)"
  [ -f "$cartella/d/NOME.TXT" ] || fallito "'$nome': NOME.TXT renamed"
done <<'EOF2'
CON 3C05 3D05 5605 4105
NUL 3C05 3D05 5605 4105
AUX 3C05 3D05 5605 4105
PRN.TXT 3C05 3D05 5605 4105
prn 3C05 3D05 5605 4105
COM1 3C05 3D05 5605 4105
LPT3.DAT 3C05 3D05 5605 4105
CLOCK$ 3C05 3D05 5605 4105
*.* 3C03 3D03 5603 4103
?.? 3C03 3D03 5603 4103
A"B<C>.| 3C03 3D03 5603 4103
A+B.TXT 3C03 3D03 5603 4103
[A].TXT 3C03 3D03 5603 4103
CONTO.TXT 3C00 3D00 5605 4100
COM5 3C00 3D00 5605 4100
EOF2

# 4 GiB - 1: the file made ends there, a sparse one on the PC's disk.
rm -rf "$cartella/d"
mkdir "$cartella/d"
esegui "$dos/TGRANDE.COM"
aspetta "GRANDE OK"
[ "$(stat -c %s "$cartella/d/GRANDE.TXT")" = 4294967295 ] || fallito "GRANDE.TXT: $(stat -c %s "$cartella/d/GRANDE.TXT") bytes, not 4294967295"
rm -f "$cartella/d/GRANDE.TXT"
riuscito
