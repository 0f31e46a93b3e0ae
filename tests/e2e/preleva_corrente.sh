#!/usr/bin/env bash
# The office PC's power cut during a fetch: the office script (run as an
# ordinary user) keeps its archive on an ext4 disk of its own (a loop mount
# that commits its journal only when asked, so that whatever was not synced
# is still only in memory) and is killed, its whole process group with
# SIGKILL, before each of its syncs in turn and once after the terminal
# removed its copy; the disk's image is copied at that moment (what a power
# cut leaves) and mounted again. Against the terminal's own Kermit server
# (the commands of tests/comandi_kermit) each time: afterwards either no
# archive and the readings still offered, or the archive whole; never
# neither. Then the script runs again on what the cut left, as after the
# restart: every time exactly one archive, whole, and the terminal's copy
# gone; a copy archived before the cut is removed, not kept twice.
# Usage: preleva_corrente.sh BUILD_DIR SOURCE_DIR
# needs root: the test disk is a loop mount
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
for comando in kermit mkfs.ext4 losetup setpriv; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
preleva_letture=$build/preleva-letture
comandi=$build/tests/comandi_kermit
[ -x "$comandi" ] || fallito "$comandi is not built"
cartella=$(mktemp -d /tmp/m90-e2e-preleva_corrente-XXXXXX)
server=
pulisci() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  for m in "$cartella/disco" "$cartella/dopo"; do
    mountpoint -q "$m" 2>/dev/null && umount -l "$m"
  done
  rm -rf "$cartella"
}
trap pulisci EXIT
da_mostrare() { mostra_file "$cartella"/out "$cartella"/err; }
mkdir "$cartella/disco" "$cartella/dopo" "$cartella/server" "$cartella/finto"
truncate -s 16M "$cartella/immagine"
mkfs.ext4 -q -F "$cartella/immagine"
if ! mount -o loop,commit=600 "$cartella/immagine" "$cartella/disco" 2>"$cartella/mount.err"; then
  echo "SKIP: cannot mount a loop device: $(cat "$cartella/mount.err")"
  exit 77
fi
umount "$cartella/disco"
# Unsynced data must outlive the run in memory: the kernel writes back what
# is older than this on its own.
[ "$(cat /proc/sys/vm/dirty_expire_centisecs)" -ge 1000 ] ||
  { echo "SKIP: the kernel writes dirty pages back within $(cat /proc/sys/vm/dirty_expire_centisecs) cs"; exit 77; }

utente=${M90_UTENTE_PROVE:-65534}
chmod 755 "$cartella"
chown "$utente:$utente" "$cartella/server"
# As a service account runs it: no home, and nologin as its shell.
come_utente() { setpriv --reuid="$utente" --regid="$utente" --clear-groups env HOME=/nonexistent SHELL=/usr/sbin/nologin "$@"; }

# The sync the script runs, counted: at the count in $cartella/uccidi it
# kills the script's whole process group first (kill points 1, 2, ...).
cat >"$cartella/finto/sync" <<EOF
#!/bin/bash
n=\$((\$(cat "$cartella/contati" 2>/dev/null || echo 0) + 1))
echo \$n >"$cartella/contati"
[ "\$n" != "\$(cat "$cartella/uccidi")" ] || kill -KILL -- -\$(ps -o pgid= \$\$ | tr -d ' ')
exec /bin/sync "\$@"
EOF
chmod 755 "$cartella/finto/sync"
touch "$cartella/contati" "$cartella/uccidi"
chmod 666 "$cartella/contati" "$cartella/uccidi"

. "$(dirname "$0")/aiuti/ascolto.sh"
printf '%-14s\r\n' 0001 A2 '=1+1' 12345678901234567890 >"$cartella/letture"
avvia_server() {  # [again]: the terminal offers what it still holds
  [ "${1:-}" = again ] || come_utente cp "$cartella/letture" "$cartella/server/LETTURE.TXT"
  # The same line after the restart: its journal goes by its port.
  [ "${1:-}" = again ] || porta=$(porta_libera) || exit 1
  come_utente bash -c 'cd "$1" && exec kermit -Y -H -B -C "set tcp address 127.0.0.1, set host * $2 /raw-socket, $3"' - \
    "$cartella/server" "$porta" "$("$comandi" | sed 's|log transactions [^,]*, ||')" </dev/null >/dev/null 2>&1 &
  server=$!
  in_ascolto "$porta" || fallito "the server does not listen"
}
ferma_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
}
preleva() {  # FOLDER: the script in a process group of its own, as the user
  local esito=0
  come_utente setsid -w env PATH="$cartella/finto:$PATH" "$preleva_letture" 127.0.0.1:$porta "$1" \
    >"$cartella/out" 2>"$cartella/err" || esito=$?
  echo $esito
}
archivi() { find "$1" -maxdepth 1 -name 'LETTURE*.TXT' | sort; }

# The syncs of one fetch, counted without a kill.
mount -o loop,commit=600 "$cartella/immagine" "$cartella/disco"
chown "$utente:$utente" "$cartella/disco"
avvia_server
echo 0 >"$cartella/uccidi"
: >"$cartella/contati"
[ "$(preleva "$cartella/disco")" = 0 ] || fallito "the fetch without a cut"
ferma_server
passi=$(cat "$cartella/contati")
[ "$passi" -ge 3 ] || fallito "only $passi syncs in a fetch"
umount "$cartella/disco"

for uccidi in $(seq 1 "$passi"); do
  rm -f "$cartella/pulita" && truncate -s 16M "$cartella/pulita" && mkfs.ext4 -q -F "$cartella/pulita"
  mount -o loop,commit=600 "$cartella/pulita" "$cartella/disco"
  chown "$utente:$utente" "$cartella/disco"
  /bin/sync -f "$cartella/disco"
  avvia_server
  echo "$uccidi" >"$cartella/uccidi"
  : >"$cartella/contati"
  esito=$(preleva "$cartella/disco")
  [ "$esito" = 137 ] || [ "$esito" = 0 ] || fallito "kill point $uccidi: status $esito"
  # The power cut: the disk as its device holds it now.
  cp --sparse=always "$cartella/pulita" "$cartella/tagliata"
  ferma_server
  umount "$cartella/disco"
  mount -o loop "$cartella/tagliata" "$cartella/dopo"
  offerta=0
  [ -e "$cartella/server/LETTURE.TXT" ] && offerta=1
  mapfile -t tenuti < <(archivi "$cartella/dopo")
  for f in "${tenuti[@]}"; do
    cmp -s "$f" "$cartella/letture" || fallito "kill point $uccidi: $f is not whole ($(stat -c %s "$f") bytes)"
  done
  [ ${#tenuti[@]} -le 1 ] || fallito "kill point $uccidi: ${#tenuti[@]} archives"
  [ $offerta = 1 ] || [ ${#tenuti[@]} = 1 ] || fallito "kill point $uccidi: the terminal's copy is gone and nothing is archived"
  # The restart: the terminal offers what it still holds; the script runs on
  # what the cut left.
  if [ $offerta = 1 ]; then
    avvia_server again
    echo 0 >"$cartella/uccidi"
    esito=$(preleva "$cartella/dopo")
    [ "$esito" = 0 ] || fallito "kill point $uccidi, after the restart: status $esito"
    ferma_server
    [ ! -e "$cartella/server/LETTURE.TXT" ] || fallito "kill point $uccidi, after the restart: the terminal's copy stayed"
    [ -z "$(find "$cartella/dopo" -maxdepth 1 -name '.preleva-letture-*.journal')" ] ||
      fallito "kill point $uccidi: the journal stayed after the restart"
    if [ ${#tenuti[@]} = 1 ]; then
      grep -q "kept before in ${tenuti[0]} " "$cartella/out" || fallito "kill point $uccidi: the copy kept before is not named"
    fi
  fi
  mapfile -t tenuti < <(archivi "$cartella/dopo")
  [ ${#tenuti[@]} = 1 ] || fallito "kill point $uccidi: ${#tenuti[@]} archives in the end"
  cmp -s "${tenuti[0]}" "$cartella/letture" || fallito "kill point $uccidi: the archive differs"
  umount "$cartella/dopo"
  echo "kill point $uccidi: $([ $offerta = 1 ] && echo "offered again" || echo "removed"), ${#tenuti[@]} archive"
done
riuscito "$passi kill points"
