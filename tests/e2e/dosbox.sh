#!/usr/bin/env bash
# The DOS side of the terminal's runtime against a DOS that no one here
# wrote: build/dos/PROVADOS.COM (tests/dos/ProvaDos.cpp) run in DOSBox,
# headless. Its files, its results and its exit status are checked against
# what DOS's rules give. When the terminal's emulator is built ($build/M90),
# the same .COM runs there too, and both runs must leave the same bytes.
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
prova_com=$build/dos/PROVADOS.COM
[ -f "$prova_com" ] && [ -f "$build/dos/TSEGMENT.COM" ] || { echo "SKIP: $prova_com not built (g++-multilib)"; exit 77; }
command -v dosbox >/dev/null || { echo "SKIP: no dosbox"; exit 77; }
cartella=$(mktemp -d /tmp/m90-e2e-dosbox-XXXXXX)
trap 'rm -rf "$cartella"' EXIT

# C: holds the program and what it writes, nothing else; D: the batch that
# starts it and turns its exit status into a file (DOS's only way out).
mkdir -p "$cartella/c" "$cartella/d" "$cartella/casa" "$cartella/atteso"
cp "$prova_com" "$cartella/c/PROVADOS.COM"
# Then, from D:, TSEGMENT.COM (tests/dos/Segmenti.cpp): the segments a call
# of the runtime loads, its status 40 when they are right.
cp "$build/dos/TSEGMENT.COM" "$cartella/d/TSEGMENT.COM"
printf '%s\r\n' '@ECHO OFF' 'PROVADOS.COM' 'IF ERRORLEVEL 38 GOTO ALTRO' 'IF ERRORLEVEL 37 GOTO GIUSTO' \
  ':ALTRO' 'ECHO other>D:\STATO.TXT' 'GOTO FINE' ':GIUSTO' 'ECHO 37>D:\STATO.TXT' ':FINE' \
  'D:\TSEGMENT.COM' 'IF ERRORLEVEL 41 GOTO SALTRO' 'IF ERRORLEVEL 40 GOTO SGIUSTO' \
  ':SALTRO' 'ECHO other>D:\SEGMENTI.TXT' 'GOTO SFINE' ':SGIUSTO' 'ECHO 40>D:\SEGMENTI.TXT' ':SFINE' 'EXIT' >"$cartella/d/ESEGUI.BAT"
# A configuration of its own: no sound, no mouse, the CPU as fast as it goes.
cat >"$cartella/dosbox.conf" <<'CONF'
[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[dos]
xms=false
ems=false
umb=false
CONF
HOME="$cartella/casa" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  dosbox -conf "$cartella/dosbox.conf" -noconsole -c "mount c $cartella/c" -c "mount d $cartella/d" -c "c:" -c 'CALL D:\ESEGUI.BAT' -c exit \
  </dev/null >"$cartella/dosbox.log" 2>&1 || fallito "dosbox did not run: $(cat "$cartella/dosbox.log")"
[ -f "$cartella/d/STATO.TXT" ] || fallito "DOSBox never came back from PROVADOS.COM: $(cat "$cartella/dosbox.log")"
[ "$(tr -d '\r\n' <"$cartella/d/STATO.TXT")" = 37 ] || fallito "exit status under DOSBox: $(cat "$cartella/d/STATO.TXT")"
[ "$(tr -d '\r\n' <"$cartella/d/SEGMENTI.TXT" 2>/dev/null)" = 40 ] || fallito "under DOSBox a call with DS and ES unset did not get the program's segment: $(cat "$cartella/d/SEGMENTI.TXT" 2>&1)"
echo "under DOSBox a call that leaves DS and ES unset reaches the interrupt with the program's segment"

# What DOS's rules give: the files as bytes, the results one line per check.
atteso=$cartella/atteso
cp "$prova_com" "$atteso/PROVADOS.COM"
printf 'X\r\nY\r\n' >"$atteso/CIN.TXT"
printf 'riga\r\nZ\r\n' >"$atteso/TRE.TXT"
printf 'a\r\nb\r\n' >"$atteso/QUA.TXT"
printf '0123' >"$atteso/SETTE.TXT"
{ for k in $(seq 300); do printf '0123456789\r\n'; done; printf 'ultima\r\n'; } >"$atteso/LUNGO.TXT"
sed 's/$/\r/' >"$atteso/RISULT.TXT" <<'RISULT'
wt UNO.TXT closed: 0
rb UNO.TXT: AB\r\nC\r^ZD\r\n |end, closed: 0
rt UNO.TXT: AB\nC |end, closed: 0
wt UNO.TXT closed: 0
rb UNO.TXT: E\r\n |end, closed: 0
at DUE.TXT closed: 0
at DUE.TXT closed: 0
rb DUE.TXT: X\r\nY\r\n |end, closed: 0
wt TRE.TXT closed: 0
at TRE.TXT closed: 0
rb TRE.TXT: riga\r\nZ\r\n |end, closed: 0
wt QUA.TXT closed: 0
at QUA.TXT closed: 0
rb QUA.TXT: a\r\nb\r\n |end, closed: 0
rt QUA.TXT: a\nb\n |end, closed: 0
wt LUNGO.TXT closed: 0
at LUNGO.TXT closed: 0
LUNGO.TXT bytes: 3307
LUNGO.TXT lines: 301
remove UNO.TXT: 0
rb UNO.TXT: not opened
remove UNO.TXT again: -1
rename DUE.TXT onto TRE.TXT: -1
rename DUE.TXT to CIN.TXT: 0
rename missing DUE.TXT: -1
rt CIN.TXT: X\nY\n |end, closed: 0
rt TRE.TXT: riga\nZ\n |end, closed: 0
rt MANCA.TXT: not opened
rename onto a taken name, error: 5
open missing, error: 2
delete missing, error: 2
close of no handle, error: 6
create, error: 0
handle past the standard ones: 1
write, error: 0
written: 10
seek 4 from start, error: 0
position: 4
cut, error: 0
seek end, error: 0
length after the cut: 4
seek back 1 from current: 3
close, error: 0
clock year in range: 1
clock month in range: 1
clock day in range: 1
clock weekday of the date: 1
clock time in range: 1
end
RISULT
if ! diff -r "$atteso" "$cartella/c" >"$cartella/diff"; then
  fallito "under DOSBox the files are not DOS's:
$(diff -u "$atteso/RISULT.TXT" "$cartella/c/RISULT.TXT" | sed 's/\r$//' || true)
$(cat "$cartella/diff")"
fi
echo "under DOSBox the streams, remove, rename, the handle calls, the clock and the exit status are DOS's"

# The same .COM on the terminal's emulator: the same bytes, the same status.
if [ ! -x "$build/M90" ]; then
  riuscito "not checked: the same run on the terminal's emulator needs $build/M90"
  exit 0
fi
mkdir "$cartella/m90"
cp "$prova_com" "$cartella/m90/PROVADOS.COM"
# The emulator takes a terminal, as the handheld's screen: a real one.
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$cartella"; }
tmux_inizio dosbox pulisci
tm new-session -d -s m90 -x 80 -y 24 "cd '$cartella/m90' && '$build/M90' PROVADOS.COM 2>'$cartella/m90.log'; echo \$? >'$cartella/stato'"
stato=$(uscita "$cartella/stato" 30)
[ "$stato" -eq 37 ] || fallito "exit status under M90: $stato: $(cat "$cartella/m90.log")"
# Beside them the PC's lock of the folder (no file of the DOS disk).
diff -r -x .m90-disco.lock "$cartella/c" "$cartella/m90" || fallito "M90 and DOSBox leave different files"
riuscito "M90 leaves the bytes DOSBox leaves, and the same exit status"
