#!/usr/bin/env bash
# The Debian package: built by CPack from the build folder, its declared
# dependencies present on this machine, lintian's checks passed without an
# error or a warning, unpacked into a scratch root (the machine is left as
# it was), its manual pages rendered, the office units there and verified
# by systemd-analyze, the service user made from it in a root of its own
# as its postinst makes it, and the installed
# programs run in tmux: the menu page, a transfer fetched by the installed
# office script, the exit.
# Usage: pacchetto.sh BUILD_DIR SOURCE_DIR
# needs root: cpack builds the package inside the build folder, which is root's when root built it
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in cpack dpkg-deb lintian tmux kermit; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
[ -f "$build/CPackConfig.cmake" ] || { echo "SKIP: no CPack configuration in $build"; exit 77; }
. "$(dirname "$0")/aiuti/forma.sh"
forma_salta "the Debian package installs the PC's own programs, which this script runs from it"
cartella=$(mktemp -d /tmp/m90-e2e-pacchetto-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
porta=$((20000 + $$ % 20000))
pulisci() { rm -rf "$cartella"; }
tmux_inizio pacchetto pulisci

# The package. CPack works in its own folder, not in the build folder.
(cd "$build" && cpack -G DEB -B "$cartella/pk" >"$cartella/cpack.log" 2>&1) || { cat "$cartella/cpack.log" >&2; fallito "cpack"; }
deb=$(ls "$cartella"/pk/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = m90-morvi ] || fallito "package name $(dpkg-deb -f "$deb" Package)"
dipendenze=$(dpkg-deb -f "$deb" Depends)
for p in libncursesw6 libtinfo6 ckermit; do
  [[ ", $dipendenze," == *", $p"[\ ,]* ]] || fallito "Depends lacks $p: $dipendenze"
done
# bash is Essential: named without a version it is an error to Debian.
[[ ", $dipendenze," != *", bash"[\ ,]* ]] || fallito "Depends names bash: $dipendenze"
manutentore=$(sed -n 's/^M90_MANUTENTORE:STRING=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$manutentore" ] || fallito "Maintainer $(dpkg-deb -f "$deb" Maintainer), not M90_MANUTENTORE $manutentore"
# Debian's own checks: no error, no warning, and none of the hardening tags
# (fortify and bindnow are only informational to lintian). Run as root it
# adds a notice, which is no tag.
lintian --display-info --fail-on error,warning "$deb" >"$cartella/lintian.log" 2>&1 || { cat "$cartella/lintian.log" >&2; fallito "lintian"; }
if grep -E '^[EW]: |^I: .*hardening-' "$cartella/lintian.log" >&2; then fallito "lintian tags"; fi
# Each declared dependency is what a machine that runs the programs has:
# installed, at the version asked for.
IFS=',' read -ra voci <<<"$dipendenze"
for voce in "${voci[@]}"; do
  voce=$(echo "$voce" | xargs)
  nome=${voce%% *}
  installata=$(dpkg-query -W -f='${Status} ${Version}' "$nome" 2>/dev/null) || fallito "$nome is not installed"
  [[ $installata == "install ok installed "* ]] || fallito "$nome: $installata"
  if [[ $voce =~ \((.+)\ (.+)\) ]]; then
    dpkg --compare-versions "${installata##* }" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" ||
      fallito "$nome ${installata##* } is not ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
  fi
done

radice=$cartella/root
dpkg-deb -x "$deb" "$radice"
for f in bin/MORVIKB bin/MORVIK bin/preleva-letture share/m90/LOGO2.MAT \
  share/man/man1/MORVIKB.1.gz share/man/man1/MORVIK.1.gz share/man/man1/preleva-letture.1.gz \
  share/doc/m90-morvi/copyright share/doc/m90-morvi/changelog.gz share/doc/m90-morvi/README.md \
  share/doc/m90-morvi/docs/ufficio.md lib/systemd/system/preleva-letture@.service \
  lib/systemd/user/preleva-letture-tcp@.service lib/sysusers.d/m90-morvi.conf \
  share/doc/m90-morvi/examples/70-preleva-letture.rules share/doc/m90-morvi/examples/banco1.conf; do
  [ -f "$radice/usr/$f" ] || fallito "the package has no /usr/$f"
done
# The office's units are installed, not enabled: nothing under /etc.
[ ! -e "$radice/etc" ] || fallito "the package installs $(find "$radice/etc")"
for f in system/preleva-letture@.service user/preleva-letture-tcp@.service; do
  grep -q '^ExecStart=/usr/bin/preleva-letture --serve ' "$radice/usr/lib/systemd/$f" || fallito "$f: $(grep ExecStart "$radice/usr/lib/systemd/$f")"
done
# The cradle unit as systemd reads it from the installed files.
if command -v systemd-analyze >/dev/null; then
  for f in sysinit.target basic.target shutdown.target; do cp "/usr/lib/systemd/system/$f" "$radice/usr/lib/systemd/system/"; done
  verifica=$(MANPATH=$radice/usr/share/man systemd-analyze verify --root="$radice" preleva-letture@banco1.service 2>&1) &&
    [ -z "$verifica" ] || fallito "systemd-analyze verify: $verifica"
  rm -f "$radice"/usr/lib/systemd/system/*.target
fi
# The service's user and group, as the package's postinst makes them (in the
# scratch root, not on this machine).
dpkg-deb -e "$deb" "$cartella/control"
grep -qx '    systemd-sysusers m90-morvi.conf' "$cartella/control/postinst" || fallito "postinst: $(cat "$cartella/control/postinst")"
if command -v systemd-sysusers >/dev/null; then
  mkdir -p "$cartella/utenti/etc" "$cartella/utenti/usr/lib"
  cp -r "$radice/usr/lib/sysusers.d" "$cartella/utenti/usr/lib/"
  systemd-sysusers --root="$cartella/utenti" m90-morvi.conf >/dev/null 2>&1 || fallito "systemd-sysusers m90-morvi.conf"
  grep -q '^preleva-letture:x:[0-9]*:[0-9]*:[^:]*:/var/lib/preleva-letture:/usr/sbin/nologin$' "$cartella/utenti/etc/passwd" ||
    fallito "no service user: $(cat "$cartella/utenti/etc/passwd")"
  grep -q '^preleva-letture:x:[0-9]*:$' "$cartella/utenti/etc/group" || fallito "no service group: $(cat "$cartella/utenti/etc/group")"
fi
cmp -s "$radice/usr/share/m90/LOGO2.MAT" "$build/LOGO2.MAT" || fallito "the shipped LOGO2.MAT differs"
if ldd "$radice/usr/bin/MORVIKB" | grep -q "not found"; then fallito "$(ldd "$radice/usr/bin/MORVIKB")"; fi
# Stack canaries, which lintian does not look for.
for p in MORVIKB MORVIK; do
  [[ $(readelf --dyn-syms -W "$radice/usr/bin/$p") == *" __stack_chk_fail@"* ]] || fallito "$p: built without -fstack-protector-strong"
done
# The manual pages render without a warning and name where the logo is.
if command -v man >/dev/null; then
  for f in "$radice"/usr/share/man/man1/*.1.gz; do
    avvisi=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$f" 2>&1 >/dev/null)
    [ -z "$avvisi" ] || fallito "$(basename "$f"): $avvisi"
  done
fi
gzip -dc "$radice/usr/share/man/man1/MORVIKB.1.gz" | grep -qF "/usr/share/m90/LOGO2.MAT" || fallito "MORVIKB.1 does not name /usr/share/m90"
# The newest changelog entry is this version.
[ "$(gzip -dc "$radice/usr/share/doc/m90-morvi/changelog.gz" | head -1)" = "m90-morvi ($(dpkg-deb -f "$deb" Version)) unstable; urgency=medium" ] ||
  fallito "changelog: $(gzip -dc "$radice/usr/share/doc/m90-morvi/changelog.gz" | head -1)"

# As the manual page says: a folder of its own with the shipped logo in it.
avvia() {
  tmux_nuova
  rm -f "$cartella/disco/rc"
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd $cartella/disco && env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_AUDIO=none M90_KERMIT_PORT=$porta $radice/usr/bin/$1 2>err; echo \$? >rc; sleep 60"
  aspetta "█"
  aspetta "MENU"
  # The start-up drops a key that waits once the menu is drawn.
  addormentato
}
mkdir "$cartella/disco" "$cartella/ufficio"
cp "$radice/usr/share/m90/LOGO2.MAT" "$cartella/disco/"

avvia MORVIKB
schermo | grep -qF "│  Morvi (B) v.1.3   │" || fallito "MORVIKB: no title line"
schermo | grep -qF "│ F3 - Trasmissione  │" || fallito "MORVIKB: the menu page differs"
tasti F1
aspetta "Num.Rec.: [0000]"
addormentato  # acquisition too drops a key that waits once its page is drawn
tasti -l "[A1]"
tasti Enter
aspetta "Num.Rec.: [0001]"
tasti F4
aspetta "MENU"
tasti F3
aspetta "Kermit: waiting on 127.0.0.1:$porta"
"$radice/usr/bin/preleva-letture" 127.0.0.1:$porta "$cartella/ufficio" >"$cartella/preleva.log" 2>&1 || { cat "$cartella/preleva.log" >&2; fallito "preleva-letture"; }
# The installed script says what it kept, under a name of its own.
preso=$(sed -n "s|^LETTURE.TXT: 1 reading in \($cartella/ufficio/LETTURE-[0-9-]*\.TXT\)\$|\1|p" "$cartella/preleva.log")
[ -n "$preso" ] || fallito "preleva-letture said: $(cat "$cartella/preleva.log")"
[ "$(od -c <"$preso")" = "$(printf '%-12s\r\n' A1 | od -c)" ] || fallito "the fetched file differs: $(od -c <"$preso")"
[ "$("$radice/usr/bin/preleva-letture" --version)" = "preleva-letture $(dpkg-deb -f "$deb" Version)" ] || fallito "the installed script's version"
aspetta "cancellare"
tasti 0
aspetta "MENU"
tasti Escape
[ "$(uscita "$cartella/disco/rc")" = 0 ] || fallito "MORVIKB: exit status $(cat "$cartella/disco/rc")"
[ "$(od -c <"$cartella/disco/LETTURE.TXT")" = "$(printf '%-14s\r\n' '[A1]' | od -c)" ] || fallito "the readings were not put back"

avvia MORVIK
schermo | grep -qF "│     Morvi v.1.2    │" || fallito "MORVIK: no title line"
tasti Escape
[ "$(uscita "$cartella/disco/rc")" = 0 ] || fallito "MORVIK: exit status $(cat "$cartella/disco/rc")"

riuscito "$(basename "$deb"), Depends: $dipendenze"
