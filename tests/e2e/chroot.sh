#!/usr/bin/env bash
# The tests in a chroot, as a package builder runs them: / is no mount
# point there and /dev has no shm. The tests that make a mount namespace of
# their own say why they skip; the clock test runs (libfaketime straight,
# without the faketime wrapper's semaphore).
# Usage: chroot.sh BUILD_DIR SOURCE_DIR
# needs root: a mount namespace and a chroot of its own
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
sorgenti=$(cd "$2" && pwd)
[ "$(id -u)" = 0 ] || { echo "SKIP: only root can make a chroot"; exit 77; }
for strumento in unshare chroot tmux; do
  command -v $strumento >/dev/null || { echo "SKIP: no $strumento"; exit 77; }
done
[ -x "$build/tests/test_MORVIKB" ] || fallito "$build/tests/test_MORVIKB is not built"

if [ "${3:-}" != --dentro ]; then
  cartella=$(mktemp -d /tmp/m90-e2e-chroot-XXXXXX)
  chmod 755 "$cartella"
  esito=0
  unshare --mount --propagation private bash "$0" "$build" "$sorgenti" --dentro "$cartella" || esito=$?
  rm -rf "$cartella"
  exit $esito
fi

# In the namespace: the chroot's / is a folder of a tmpfs, not its top.
cartella=$4
mount -t tmpfs -o mode=755 m90-chroot "$cartella"
radice=$cartella/radice
mkdir -p "$radice/dev/pts"
# The system, and the top folders of the build and of the sources.
for d in /usr /etc /proc /sys /tmp "/$(cut -d/ -f2 <<<"$build")" "/$(cut -d/ -f2 <<<"$sorgenti")"; do
  mkdir -p "$radice$d"
  mountpoint -q "$radice$d" || mount --rbind "$d" "$radice$d"
done
for l in bin lib lib64 sbin; do [ -e "$radice/$l" ] || ln -s "usr/$l" "$radice/$l"; done
for n in null zero full random urandom tty; do
  : >"$radice/dev/$n"
  mount --bind "/dev/$n" "$radice/dev/$n"
done
# Ptys of its own, for tmux.
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$radice/dev/pts"
ln -s pts/ptmx "$radice/dev/ptmx"
ln -s /proc/self/fd "$radice/dev/fd"

dentro() { chroot "$radice" env -C "$build/tests" "$@"; }
dentro findmnt -n --mountpoint / >/dev/null && fallito "/ is a mount point in the chroot"
! dentro test -e /dev/shm || fallito "the chroot has /dev/shm"

esito=0
dentro bash "$sorgenti/tests/e2e/scanner_riuso.sh" "$build" "$sorgenti" >"$cartella/out" 2>&1 || esito=$?
[ $esito = 77 ] && grep -q "^SKIP: / is not a mount point" "$cartella/out" ||
  fallito "scanner_riuso.sh with / no mount point: status $esito: $(cat "$cartella/out")"
esito=0
dentro "$build/tests/test_MORVIKB" --gtest_filter='*UnAltroDevpts*' >"$cartella/out" 2>&1 || esito=$?
[ $esito = 0 ] && grep -q "/ is not a mount point" "$cartella/out" ||
  fallito "the devpts test with / no mount point: status $esito: $(cat "$cartella/out")"
esito=0
dentro "$sorgenti/tests/utente_comune.sh" bash "$sorgenti/tests/e2e/setup.sh" "$build" "$sorgenti" >"$cartella/out" 2>&1 || esito=$?
[ $esito = 0 ] || fallito "setup.sh without /dev/shm: status $esito: $(cat "$cartella/out")"
riuscito
