#!/usr/bin/env bash
# What scripts/dipendenze.sh tells a user who is not root, on a system made
# up by stand-ins for id, dpkg-query and sudo first in PATH: the sudo line
# only for a member of sudo, admin or wheel (su for anyone else, and where
# sudo is missing); one line that installs every missing package of the
# command at once, the optional ones with it, and one more for what the
# other commands need; and, for an optional package alone, what is truly
# left out without it. Then root: what apt-get is asked to install.
# Usage: dipendenze.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
sorgenti=$(cd "$2" && pwd)
cartella=$(mktemp -d /tmp/m90-e2e-dipendenze-XXXXXX)
trap 'rm -rf "$cartella"' EXIT
da_mostrare() { mostra_file "$cartella"/out "$cartella"/err; }

# The stand-ins: FINTO_UID and FINTO_GRUPPI are the user, FINTO_INSTALLATI
# the installed packages; apt-get notes what it is asked for and fails for
# the packages in FINTO_INTROVABILI. sudo is there only in con-sudo/.
finti=$cartella/bin
mkdir -p "$finti" "$cartella/con-sudo"
for strumento in grep cat; do ln -s "$(command -v $strumento)" "$finti/$strumento"; done
cat >"$finti/id" <<'EOF'
#!/bin/bash
case $1 in -u) echo "$FINTO_UID" ;; -nG) echo "$FINTO_GRUPPI" ;; *) exit 1 ;; esac
EOF
cat >"$finti/dpkg-query" <<'EOF'
#!/bin/bash
for p in $FINTO_INSTALLATI; do [ "$p" = "${!#}" ] && { printf 'install ok installed'; exit 0; }; done
exit 1
EOF
cat >"$finti/apt-get" <<'EOF'
#!/bin/bash
[ "$1" = update ] && exit 0
echo "apt-get $*" >>"$FINTO_APT"
for p in $FINTO_INTROVABILI; do for a in "$@"; do [ "$a" = "$p" ] && exit 100; done; done
exit 0
EOF
printf '#!/bin/sh\nexit 1\n' >"$cartella/con-sudo/sudo"
chmod +x "$finti/id" "$finti/dpkg-query" "$finti/apt-get" "$cartella/con-sudo/sudo"

# Runs FUNCTION ARGS... of dipendenze.sh with PATH $percorso; status in $esito.
esegui() {
  esito=0
  env -i PATH="$percorso" FINTO_UID="$uid" FINTO_GRUPPI="$gruppi" FINTO_INSTALLATI="${installati:-}" \
    FINTO_INTROVABILI="${introvabili:-}" FINTO_APT="$cartella/apt" \
    /bin/bash -c '. "$0" && "$@"' "$sorgenti/scripts/dipendenze.sh" "$@" \
    >"$cartella/out" 2>"$cartella/err" || esito=$?
}
comando="apt-get update && apt-get install -y --no-install-recommends"

# 1. sudo or su, by who the user is and whether sudo is there.
while IFS='|' read -r gruppi sudo attesa; do
  uid=1000
  percorso=$finti
  [ "$sudo" = no ] || percorso=$cartella/con-sudo:$finti
  esegui m90_riga_installa cmake
  [ $esito = 0 ] || fallito "$gruppi, sudo $sudo: status $esito"
  [ "$(cat "$cartella/out")" = "$attesa'$comando cmake'" ] ||
    fallito "$gruppi, sudo $sudo: '$(cat "$cartella/out")', not $attesa..."
done <<'EOF'
utente sudo|yes|sudo sh -c 
utente wheel|yes|sudo sh -c 
admin|yes|sudo sh -c 
utente cdrom|yes|su -c 
sudoers utente|yes|su -c 
utente sudo|no|su -c 
EOF

# 2. A command that needs cmake and ckermit and uses dosbox where it can:
# with cmake missing, one line installs cmake and dosbox and the command
# stops; the second line adds what the other commands need.
uid=1000 gruppi=utente percorso=$finti
tutti=$(. "$sorgenti/scripts/dipendenze.sh" && echo $M90_PACCHETTI_TUTTI)
installati="ckermit"
esegui m90_installa cmake ckermit -- dosbox
[ $esito = 1 ] || fallito "cmake missing: status $esito, not 1"
[ "$(sed -n 1p "$cartella/err")" = "Missing packages; install them first (as root) with: su -c '$comando cmake dosbox'" ] ||
  fallito "cmake missing: the first line does not install cmake and dosbox"
sed -n 2p "$cartella/err" | grep -q "^For ./run.sh --dos and ./test.sh too, all at once: su -c '.* g++-multilib .*libgtest-dev" ||
  fallito "cmake missing: no line for everything"
[ "$(wc -l <"$cartella/err")" = 2 ] || fallito "cmake missing: not two lines"
# Everything else there: no second line.
installati="ckermit $tutti"
installati=${installati//cmake/}
installati=${installati//dosbox/}
esegui m90_installa cmake ckermit -- dosbox
[ $esito = 1 ] && [ "$(wc -l <"$cartella/err")" = 1 ] || fallito "only cmake and dosbox missing: status $esito"

# 3. Only optional packages missing: the command goes on, each one says what
# it costs (dosbox only a test), one line installs them.
installati="cmake ckermit"
esegui m90_installa cmake ckermit -- g++-multilib libunicorn-dev dosbox
[ $esito = 0 ] || fallito "optional missing: status $esito"
grep -qx "g++-multilib is not installed: the terminal's .COM programs (build/dos/) are not built" "$cartella/err" ||
  fallito "optional missing: nothing on g++-multilib"
grep -qx "libunicorn-dev is not installed: the emulated terminal build/M90 is not built" "$cartella/err" ||
  fallito "optional missing: nothing on libunicorn-dev"
grep -qx "dosbox is not installed: the test that holds the .COM programs' DOS runtime against DOSBox (e2e.dosbox) skips" "$cartella/err" ||
  fallito "optional missing: nothing true on dosbox"
grep -qxF "To have them: su -c '$comando g++-multilib libunicorn-dev dosbox'" "$cartella/err" ||
  fallito "optional missing: no line that installs them"

# 4. Root: the needed ones, then the optional ones at once; one that
# cannot be had is said, the others are installed, and the command goes on.
uid=0 installati="" introvabili=dosbox
: >"$cartella/apt"
esegui m90_installa cmake -- g++-multilib dosbox
[ $esito = 0 ] || fallito "root: status $esito"
grep -qx "apt-get install -y -qq --no-install-recommends cmake" "$cartella/apt" || fallito "root: cmake not installed: $(cat "$cartella/apt")"
grep -qx "apt-get install -y -qq --no-install-recommends g++-multilib" "$cartella/apt" || fallito "root: g++-multilib not installed alone: $(cat "$cartella/apt")"
grep -qx "dosbox cannot be installed here: .*e2e.dosbox) skips" "$cartella/err" || fallito "root: dosbox not said"
riuscito
