#!/usr/bin/env bash
# The beeper of the real MORVIKB in a real terminal (tmux), on ALSA's own
# `file` plugin over its `null` device, defined in a private ALSA
# configuration: the melodies, the good-read beep of a scanned code, the beep
# switched off and on and the volume stepped on the setup page, and a device
# that cannot be opened. No sound card needed.
# Usage: suono.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux python3; do
  command -v "$comando" >/dev/null || { echo "SKIP: $comando missing"; exit 77; }
done
source "$2/tests/e2e/aiuti/forma.sh"
forma_inizio "$build" MORVIKB
programma=$(programma MORVIKB)
source "$2/tests/e2e/aiuti/tmux.sh"

cartella=$(mktemp -d /tmp/m90-e2e-suono-XXXXXX)
pulisci() {
  exec 3>&- 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio suono pulisci

mkdir "$cartella/disco" "$cartella/suono"
[ -f "$build/LOGO2.MAT" ] && cp "$build/LOGO2.MAT" "$cartella/disco/"
# The system's configuration, and the test's device: every sound into
# prova.raw, prova.raw.0001, ..., one file per opening of the device.
[ -f /usr/share/alsa/alsa.conf ] || { echo "SKIP: no /usr/share/alsa/alsa.conf"; exit 77; }
cat >"$cartella/asound.conf" <<EOF
</usr/share/alsa/alsa.conf>
pcm.m90prova { type file slave.pcm null file "$cartella/suono/prova.raw" format raw truncate false }
EOF
mkfifo "$cartella/disco/SCANNER"

# One tick of the clock and the beep, in samples (48000 a second, 16 bits).
scatto=$((48000 * 10 / 182))
bip=$((48000 * 60 / 1000))

# What the device wrote, all files in order: `campioni` prints how many
# samples; `analisi FROM N` the pitch (Hz, from the zero crossings) and the
# peak (fraction of full scale) of N samples from FROM.
analizza() {
  python3 - "$cartella/suono" "$@" <<'PY'
import os, struct, sys
d = sys.argv[1]
dati = b""
k = 0
while True:
    nome = os.path.join(d, "prova.raw" + (".%04d" % k if k else ""))
    if not os.path.exists(nome):
        break
    dati += open(nome, "rb").read()
    k += 1
s = struct.unpack("<%dh" % (len(dati) // 2), dati[: len(dati) // 2 * 2])
if len(sys.argv) == 2:
    print(len(s))
    sys.exit(0)
da, n = int(sys.argv[2]), int(sys.argv[3])
pezzo = s[da:da + n]
segno, prima, ultima, passaggi = 0, -1, -1, 0
for i, v in enumerate(pezzo):
    q = (v > 0) - (v < 0)
    if not q:
        continue
    if segno and q != segno:
        if prima < 0:
            prima = i
        ultima = i
        passaggi += 1
    segno = q
f = (passaggi - 1) / 2 * 48000 / (ultima - prima) if passaggi > 2 else 0
print("%.1f %.3f" % (f, max(abs(v) for v in pezzo) / 32767 if pezzo else 0))
PY
}
campioni() { analizza; }
# Waits up to 10 s until the device has written exactly $1 samples, and
# still has a moment later (nothing more is on its way).
aspetta_campioni() {
  local k
  for k in $(seq 1 100); do
    if [ "$(campioni)" = "$1" ]; then
      sleep 0.3
      [ "$(campioni)" = "$1" ] && return 0
    fi
    sleep 0.1
  done
  fallito "the device wrote $(campioni) samples, not $1 ($2)"
}
# The pitch of N samples from FROM within 1.5% of HZ, the peak near PEAK.
verifica() {
  local da=$1 n=$2 hz=$3 picco=$4 cosa=$5 risultato
  risultato=$(analizza "$da" "$n")
  python3 -c "import sys; f, p = map(float, '$risultato'.split())
sys.exit(0 if abs(f - $hz) <= $hz * 0.015 and abs(p - $picco) <= 0.02 else 1)" ||
    fallito "$cosa: pitch and peak $risultato, not $hz Hz and $picco"
}

# The scale of docs/pagine.md, AX 0 to 9.
scala=(2637.02 2349.32 2093.00 1975.53 1760.00 1567.98 1396.91 1318.51 1174.66 1046.50)

tm new-session -d -s m90 -x 80 -y 24 \
  "cd '$cartella/disco' && LANG=C.UTF-8 ALSA_CONFIG_PATH='$cartella/asound.conf' M90_AUDIO=m90prova \
   M90_SCANNER='$cartella/disco/SCANNER' $programma 2>'$cartella/err'; echo \$? > '$cartella/rc'; sleep 60"
aspetta "F1 - Acquisizione"

# The opening melody: AX 1 to 9, falling from D7 to C6.
aspetta_campioni $((9 * scatto)) "the opening melody"
for k in $(seq 0 8); do verifica $((k * scatto)) $scatto "${scala[k + 1]}" 0.9 "opening tone $((k + 1))"; done
totale=$((9 * scatto))
echo "opening melody: 9 tones, D7 down to C6"

addormentato
tasti F1
aspetta "[0000]"
exec 3>"$cartella/disco/SCANNER"
scansione() {  # code, count on the screen afterwards
  printf '%s\n' "$1" >&3
  aspetta "[$2]"
}
scansione A111 0001
aspetta_campioni $((totale + bip)) "the beep of a scanned code"
verifica $totale $bip 2400 0.9 "the beep"
totale=$((totale + bip))
echo "a scan beeps"

# '8' on the setup page: a scan is silent. '7': it beeps again.
pagina_setup() {  # keys on the setup page, status line afterwards
  tasti Escape
  aspetta "F1 - Acquisizione"
  tasti 9
  aspetta "Setup  M90"
  tasti "$1"
  aspetta "$2"
  tasti Escape
  aspetta "F1 - Acquisizione"
  addormentato
  tasti F1
  aspetta "Inserimento DATI"
}
pagina_setup 8 "Beep off"
scansione B222 0002
pagina_setup 7 "Beep on"
scansione C333 0003
# One beep more, C333's: B222 added none.
aspetta_campioni $((totale + bip)) "beep off for B222, on again for C333"
verifica $totale $bip 2400 0.9 "C333's beep"
totale=$((totale + bip))
echo "'8' silences the beep, '7' brings it back"

# '6': the first press selects volume level 0.
pagina_setup 6 "Volume 0"
scansione D444 0004
aspetta_campioni $((totale + bip)) "the beep at volume 0"
verifica $totale $bip 2400 0.1 "the beep at volume 0"
totale=$((totale + bip))
echo "'6' changes the amplitude"

# The end: the closing melody rises, AX 9 to 1, at the volume set.
tasti Escape
aspetta "F1 - Acquisizione"
tasti Escape
[ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "exit status $(cat "$cartella/rc")"
aspetta_campioni $((totale + 9 * scatto)) "the closing melody"
for k in $(seq 0 8); do verifica $((totale + k * scatto)) $scatto "${scala[9 - k]}" 0.1 "closing tone $((k + 1))"; done
[ ! -s "$cartella/err" ] || fallito "standard error: $(cat "$cartella/err")"
echo "closing melody: 9 tones, C6 up to D7"
exec 3>&-
tmux_nuova

# A device ALSA defines but that cannot be opened: the program runs silent,
# with the notice, and nothing of ALSA's on the screen.
rm -f "$cartella/rc" "$cartella/err"
tm new-session -d -s m90 -x 80 -y 24 \
  "cd '$cartella/disco' && LANG=C.UTF-8 ALSA_CONFIG_PATH='$cartella/asound.conf' M90_AUDIO=hw:97 \
   $programma 2>'$cartella/err'; echo \$? > '$cartella/rc'; sleep 60"
aspetta "no sound: hw:97"
aspetta "F1 - Acquisizione"
addormentato
tasti 9
aspetta "Setup  M90"
tasti Escape
aspetta "F1 - Acquisizione"
schermo | grep -qF "no sound: hw:97" || fallito "the notice went while the device stays unusable"
tasti Escape
[ "$(uscita "$cartella/rc" 20)" = 0 ] || fallito "hw:97: exit status $(cat "$cartella/rc")"
[ ! -s "$cartella/err" ] || fallito "hw:97: standard error: $(cat "$cartella/err")"
echo "a device that cannot be opened: silent, with the notice"
tmux_nuova

# A name ALSA does not define: one line, status 2, before the screen is taken.
rm -f "$cartella/rc" "$cartella/err"
tm new-session -d -s m90 -x 80 -y 24 \
  "cd '$cartella/disco' && ALSA_CONFIG_PATH='$cartella/asound.conf' M90_AUDIO=m90nessuno \
   $programma 2>'$cartella/err'; echo \$? > '$cartella/rc'; sleep 60"
[ "$(uscita "$cartella/rc" 20)" = 2 ] || fallito "m90nessuno: exit status $(cat "$cartella/rc")"
[ "$(wc -l <"$cartella/err")" -eq 1 ] && grep -q "^M90_AUDIO=m90nessuno: " "$cartella/err" ||
  fallito "m90nessuno: standard error $(cat "$cartella/err")"
echo "an undefined device: $(cat "$cartella/err")"
riuscito
