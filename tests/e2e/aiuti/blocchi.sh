# shellcheck shell=bash
# Sourced by the end-to-end scripts that run Kermit on serial lines of their
# own. C-Kermit locks a line it opens with /var/lock/LCK..NAME, NAME the last
# part of the device's path with links followed (a socat pty /dev/pts/5, or
# a link to it, is LCK..5), holding its pid. A script looks only at the
# locks of the lines it made.

# The lock's path for the line $1, printed.
blocco_di() {
  local reale
  reale=$(readlink -f -- "$1") || return 1
  echo "/var/lock/LCK..${reale##*/}"
}

# The pid the lock of line $1 names; nothing when it has none.
pid_del_blocco() {
  local b
  b=$(blocco_di "$1") || return 0
  [ -f "$b" ] && tr -d ' \n' <"$b" 2>/dev/null
  return 0
}

# The lines $@, just made, are the script's to use: a lock on one of them
# of a live process, or another user's, is another run's, and the script
# skips saying so (exit 77). One of the script's own user whose process is
# gone is no one's, and goes, as the program clears it.
linee_libere() {
  local l b pid
  for l in "$@"; do
    b=$(blocco_di "$l") || continue
    [ -f "$b" ] || continue
    pid=$(pid_del_blocco "$l")
    if [[ $pid =~ ^[0-9]+$ ]] && [ -e "/proc/$((10#$pid))" ]; then
      echo "SKIP: $l: $b names the live process $pid: the line is another run's"
      exit 77
    fi
    if [ ! -O "$b" ]; then
      echo "SKIP: $l: $b is user $(stat -c %u "$b")'s (pid $pid gone): the line is another run's"
      exit 77
    fi
    rm -f -- "$b"
  done
}

# Whether the lines $@, once the script's Kermits on them have ended, are
# left with no lock of theirs; prints the ones that are. A lock of a live
# process is another run's, which took the line's pty number meanwhile:
# not the script's to judge.
senza_blocchi() {
  local l b pid esito=0
  for l in "$@"; do
    b=$(blocco_di "$l") || continue
    [ -e "$b" ] || continue
    pid=$(pid_del_blocco "$l")
    [[ $pid =~ ^[0-9]+$ ]] && [ -e "/proc/$((10#$pid))" ] && continue
    echo "$l: $b left, naming $pid"
    esito=1
  done
  return $esito
}

# After a server the script ran itself (not through the program), on line
# $1 with pid $2, has ended: its lock goes when it names that pid and is
# the script's user's. Locked into its folder, C-Kermit cannot remove it.
togli_blocco_del_server() {
  local b
  b=$(blocco_di "$1") || return 0
  [ -f "$b" ] && [ -O "$b" ] && [ "$(pid_del_blocco "$1")" = "$2" ] && rm -f -- "$b"
  return 0
}
