#!/usr/bin/env bash
# The example udev rule of the cradles, as udev applies it (udevadm test):
# a tty whose USB values are those of a cradle it lists gets the link
# /dev/m90/NAME, the systemd tag and SYSTEMD_WANTS=preleva-letture@NAME.service;
# any other adapter, of the same make too, and a tty with no USB values get
# nothing. No USB adapter is needed: a rule of the test, read just before
# the example, gives an unused virtual console the values that udev's
# usb_id gives an adapter. The console's node, its udev database entry and
# /dev/m90 are left as they were.
# Usage: regola_udev.sh BUILD_DIR SOURCE_DIR
# needs root: udevadm test reads rules only from the system's folders (/run/udev/rules.d) and sets the node's owner and links
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
sorgenti=$(cd "$2" && pwd)
command -v udevadm >/dev/null || { echo "SKIP: no udevadm (Debian's udev)"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "SKIP: udevadm test needs root"; exit 77; }
# The highest virtual console: tty1 ... are the ones a PC logs in on.
console=
for f in /sys/class/tty/tty[1-9]*; do
  n=${f##*/tty}
  [ -c "/dev/tty$n" ] && [ -f "$f/dev" ] || continue
  [ -z "$console" ] || [ "$n" -gt "${console#tty}" ] && console=tty$n
done
[ -n "$console" ] || { echo "SKIP: no virtual console to try the rule on"; exit 77; }
# One run at a time on the console (another checkout's tests on this PC):
# the rules in /run/udev/rules.d are everyone's.
command -v flock >/dev/null || { echo "SKIP: no flock"; exit 77; }
exec {chiave}<"/sys/class/tty/$console/dev"
flock -w 120 "$chiave" || fallito "$console is held by another run for 120 s"
nodo=/dev/$console
numeri=$(cat "/sys/class/tty/$console/dev")
db=/run/udev/data/c$numeri
cartella=$(mktemp -d /tmp/m90-e2e-regola_udev-XXXXXX)
regole=/run/udev/rules.d
prova=$regole/65-m90-prova-$$.rules
esempio=$regole/70-m90-prova-$$-preleva-letture.rules
modo=$(stat -c '%u:%g %a' "$nodo")
[ -e "$db" ] && cp -p "$db" "$cartella/db"
# What udev's run leaves that was not there: where no udev runs (a
# container), /run/udev and /dev/char are the test's own.
c_era() { [ -e "$1" ] || [ -L "$1" ] && echo 1 || echo 0; }
c_era_m90=$(c_era /dev/m90)
c_era_run=$(c_era /run/udev)
c_era_regole=$(c_era "$regole")
c_era_char=$(c_era /dev/char)
c_era_numeri=$(c_era "/dev/char/$numeri")
pulisci() {
  rm -f "$prova" "$esempio"
  [ "$c_era_regole" -eq 1 ] || rmdir "$regole" 2>/dev/null || true
  # The console as the system's own rules leave it.
  udevadm test "/sys/class/tty/$console" >/dev/null 2>&1 || true
  if [ -f "$cartella/db" ]; then cp -p "$cartella/db" "$db"; else rm -f "$db"; fi
  [ "$c_era_run" -eq 1 ] || rm -rf /run/udev
  [ "$c_era_numeri" -eq 1 ] || rm -f "/dev/char/$numeri"
  [ "$c_era_char" -eq 1 ] || rmdir /dev/char 2>/dev/null || true
  chown "${modo% *}" "$nodo"
  chmod "${modo#* }" "$nodo"
  if [ $c_era_m90 -eq 0 ] && [ -d /dev/m90 ]; then
    find /dev/m90 -maxdepth 1 -type l -lname "../$console" -delete
    rmdir /dev/m90 2>/dev/null || true
  fi
  rm -rf "$cartella"
}
trap pulisci EXIT
da_mostrare() { [ ! -f "${cartella:-}/test" ] || tail -n 20 "$cartella/test"; }
mkdir -p "$regole"
cp "$sorgenti/pc/systemd/70-preleva-letture.rules" "$esempio"

# VENDOR MODEL SERIAL (- for none) -> the cradle's NAME, or - for nothing.
casi=(
  "0403 6001 FTDI_FT232R_USB_UART_A1B2C3D4 banco1"
  "067b 2303 Prolific_Technology_Inc._USB-Serial_Controller_0A1B2C banco2"
  "0403 6001 FTDI_FT232R_USB_UART_ZZZZ9999 -"
  "0403 6015 FTDI_FT232R_USB_UART_A1B2C3D4 -"
  "067b 2303 FTDI_FT232R_USB_UART_A1B2C3D4 -"
  "- - - -"
)
for caso in "${casi[@]}"; do
  read -r fornitore modello seriale nome <<<"$caso"
  if [ "$fornitore" = - ]; then
    : >"$prova"
  else
    printf 'KERNEL=="%s", ENV{ID_VENDOR_ID}="%s", ENV{ID_MODEL_ID}="%s", ENV{ID_SERIAL}="%s"\n' \
      "$console" "$fornitore" "$modello" "$seriale" >"$prova"
  fi
  udevadm test "/sys/class/tty/$console" >"$cartella/test" 2>&1 || fallito "$caso: udevadm test failed"
  collegamenti=$(sed -n 's/^DEVLINKS=//p' "$cartella/test")
  voluti=$(sed -n 's/^SYSTEMD_WANTS=//p' "$cartella/test")
  etichette=$(sed -n 's/^TAGS=//p' "$cartella/test")
  if [ "$nome" = - ]; then
    [[ " $collegamenti " != *" /dev/m90/"* ]] || fallito "$caso: a link $collegamenti"
    [[ $voluti != *preleva-letture* ]] || fallito "$caso: SYSTEMD_WANTS=$voluti"
    [ ! -e /dev/m90/banco1 ] && [ ! -e /dev/m90/banco2 ] || fallito "$caso: $(ls -l /dev/m90)"
  else
    [[ " $collegamenti " == *" /dev/m90/$nome "* ]] || fallito "$caso: DEVLINKS=$collegamenti"
    [ "$(readlink -f "/dev/m90/$nome")" = "$nodo" ] || fallito "$caso: /dev/m90/$nome does not lead to $nodo"
    [ "$voluti" = "preleva-letture@$nome.service" ] || fallito "$caso: SYSTEMD_WANTS=$voluti"
    [[ $etichette == *:systemd:* ]] || fallito "$caso: TAGS=$etichette"
  fi
done
riuscito "$console"
