#!/usr/bin/env bash
# The office's systemd units as systemd itself reads them: an instance of
# each is verified clean by systemd-analyze (no warning, every command
# there), and rated "OK" or better by its offline security review. The
# cradle unit is checked in a staged root that holds what the package
# installs (/usr/bin/preleva-letture, its manual page), with the system's
# own targets its default dependencies name; the user unit, which
# systemd-analyze reads only from the running user's paths, with its
# ExecStart= pointed at the staged script, as an install under another
# prefix writes it.
# Usage: unita_systemd.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze (Debian's systemd)"; exit 77; }
for f in sysinit.target basic.target shutdown.target; do
  [ -f "/usr/lib/systemd/system/$f" ] || { echo "SKIP: no /usr/lib/systemd/system/$f"; exit 77; }
done
cartella=$(mktemp -d /tmp/m90-e2e-unita_systemd-XXXXXX)
trap 'rm -rf "$cartella"' EXIT
radice=$cartella/radice
mkdir -p "$radice/usr/bin" "$radice/usr/share/man/man1" "$radice/usr/lib/systemd/system" "$radice/usr/lib/systemd/user"
install -m 755 "$build/preleva-letture" "$radice/usr/bin/preleva-letture"
gzip -9nc "$build/man/preleva-letture.1" >"$radice/usr/share/man/man1/preleva-letture.1.gz"
cp "$sorgenti/pc/systemd/preleva-letture@.service" "$radice/usr/lib/systemd/system/"
for f in sysinit.target basic.target shutdown.target; do cp "/usr/lib/systemd/system/$f" "$radice/usr/lib/systemd/system/"; done
sed "s|^ExecStart=/usr/bin/preleva-letture |ExecStart=$radice/usr/bin/preleva-letture |" \
  "$sorgenti/pc/systemd/preleva-letture-tcp@.service" >"$radice/usr/lib/systemd/user/preleva-letture-tcp@.service"
grep -q "^ExecStart=$radice/usr/bin/preleva-letture " "$radice/usr/lib/systemd/user/preleva-letture-tcp@.service" ||
  fallito "the user unit's ExecStart= is not /usr/bin/preleva-letture"
# A user manager's paths, for systemd-analyze --user.
export XDG_RUNTIME_DIR=$cartella/run XDG_CONFIG_HOME=$cartella/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
utente=$cartella/utente
mkdir "$utente"
ln -s "$radice/usr/lib/systemd/user/preleva-letture-tcp@.service" "$utente/preleva-letture-tcp@1649.service"
export MANPATH=$radice/usr/share/man

# verify: clean is status 0 and not a word said (an unknown key or a value
# that does not parse is only a warning).
pulita() {  # WHAT COMMAND...
  local cosa=$1 esito=0
  shift
  "$@" >"$cartella/verify" 2>&1 || esito=$?
  [ $esito -eq 0 ] && [ ! -s "$cartella/verify" ] || fallito "$cosa: systemd-analyze verify (status $esito): $(cat "$cartella/verify")"
}
pulita "preleva-letture@banco1.service" systemd-analyze verify --root="$radice" preleva-letture@banco1.service
pulita "preleva-letture-tcp@1649.service" systemd-analyze --user verify "$utente/preleva-letture-tcp@1649.service"

# security: the last line rates the exposure, "... 0.7 SAFE 😀"; OK covers
# up to 4.9, MEDIUM begins at 5.0.
# Beside the rating, the settings that keep the archive and the line the
# service's alone, as the review read them: a line of it each, a regular
# expression.
giudizio() {  # WHAT 'PATTERN|...' COMMAND...
  local cosa=$1 ultima voce voci
  IFS='|' read -ra voci <<<"$2"
  shift 2
  "$@" >"$cartella/security" 2>&1 || fallito "$cosa: systemd-analyze security: $(cat "$cartella/security")"
  for voce in "${voci[@]}"; do
    grep -Eq "^$voce" "$cartella/security" || fallito "$cosa: the review has no line $voce"
  done
  ultima=$(tail -n 1 "$cartella/security")
  [[ $ultima =~ ^"→ Overall exposure level for $cosa: "([0-9]+\.[0-9])" "([A-Z]+) ]] ||
    fallito "$cosa: systemd-analyze security said: $ultima"
  case ${BASH_REMATCH[2]} in
  PERFECT | SAFE | OK) echo "unita_systemd: $cosa: ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}" ;;
  *) fallito "$cosa: exposure ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}, not OK: $(grep '^✗' "$cartella/security")" ;;
  esac
}
comuni='✓ NoNewPrivileges= |✓ ProtectSystem= +Service has strict read-only access|✓ PrivateTmp= |✓ ProtectKernelTunables= '
giudizio preleva-letture@banco1.service \
  "$comuni|✓ User=/DynamicUser= +Service runs under a static non-root user identity|✓ ProtectHome= +Service has no access to home|✗ DeviceAllow= +Service has a device ACL with some special devices: char-rtc:r /dev/m90/banco1:rw +[0-9.]+$" \
  systemd-analyze security --offline=yes --root="$radice" preleva-letture@banco1.service
giudizio preleva-letture-tcp@1649.service "$comuni|✓ PrivateDevices= " \
  systemd-analyze --user security --offline=yes "$utente/preleva-letture-tcp@1649.service"

riuscito
