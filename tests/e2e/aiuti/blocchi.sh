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

# A socat pty pair, the links $1 and $2, whose two numbers carry no lock of
# another run (a live process's, or another user's left behind, which this
# user cannot remove): a pair that does is kept open meanwhile, so that the
# next one gets other numbers, and closed once a clean one is made. Each
# try makes links of its own (socat removes its links as it ends), and the
# clean pair's are then given the names asked for. A stale lock of the
# script's own user goes, as the program clears it. The pair's socat pid is
# in $socat_coppia. Without a clean pair in 20 tries, the script skips
# (exit 77).
coppia_libera() {
  local tenute=() pid l b chi ok _ prova
  rm -f -- "$1" "$2"
  for prova in $(seq 20); do
    socat pty,raw,echo=0,link="$1.$prova" pty,raw,echo=0,link="$2.$prova" &
    pid=$!
    for _ in $(seq 200); do [ -e "$1.$prova" ] && [ -e "$2.$prova" ] && break; sleep 0.05; done
    if ! [ -e "$1.$prova" ] || ! [ -e "$2.$prova" ]; then
      kill "$pid" "${tenute[@]}" 2>/dev/null
      echo "FAIL: socat made no pty pair" >&2
      exit 1
    fi
    ok=1
    for l in "$1.$prova" "$2.$prova"; do
      b=$(blocco_di "$l") || continue
      [ -f "$b" ] || continue
      chi=$(pid_del_blocco "$l")
      if { [[ $chi =~ ^[0-9]+$ ]] && [ -e "/proc/$((10#$chi))" ]; } || [ ! -O "$b" ]; then
        ok=0
      else
        rm -f -- "$b"
      fi
    done
    if [ $ok = 1 ]; then
      mv -T -- "$1.$prova" "$1" && mv -T -- "$2.$prova" "$2" || exit 1
      socat_coppia=$pid
      [ ${#tenute[@]} = 0 ] || kill "${tenute[@]}" 2>/dev/null
      return 0
    fi
    tenute+=("$pid")
  done
  kill "${tenute[@]}" 2>/dev/null
  echo "SKIP: 20 pty pairs in a row carry other runs' locks"
  exit 77
}
