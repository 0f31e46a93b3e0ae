# shellcheck shell=bash
# Sourced by the end-to-end scripts: the real program in a real terminal
# (tmux) on a server of the script's own, and the waits on what it shows.
#
#   . "$(dirname "$0")/aiuti/tmux.sh"
#   tmux_inizio NAME pulisci      # servers m90-NAME-$$-RANDOM...; at exit they go, then pulisci runs
#   tm new-session -d -s m90 -x 80 -y 24 "cd '$cartella' && $(programma MORVIKB); echo \$? >'$cartella/rc'; sleep 60"
#   aspetta "F1 - Acquisizione"   # or fallito
#   addormentato                  # the program asleep in its wait: no key is dropped
#   tasti F1
#   stato=$(uscita "$cartella/rc")  # the exit status, or fallito
#
# The pane is the session "m90" unless M90_PANNELLO says otherwise. Every
# wait polls with a generous limit and never measures time: the one given,
# else M90_ATTESA seconds (a script whose waits all need more sets it once),
# else 10. A wait that fails calls `fallito MESSAGE` (esito.sh, sourced
# here): the message, the screen and what the script's da_mostrare shows,
# and the end of the script; a script's own wrapper that counts the failure
# and goes on makes the wait return 1.

. "$(dirname "${BASH_SOURCE[0]}")/esito.sh"

M90_PANNELLO=${M90_PANNELLO:-m90}

# The script's servers: their socket names are m90-NAME-$$-RANDOM and
# m90-NAME-$$-RANDOM-SUFFIX. At the exit every one of them is ended, then the
# function $2 (if given) cleans the rest up.
#
# Operators are not root: a script that would start the programs as root
# fails here unless it says why it needs root ("# needs root: ..."), which
# gives it M90_PROVA_RADICE under ctest.
tmux_inizio() {
  if [ "$(id -u)" -eq 0 ] && [ -z "${M90_PROVA_RADICE:-}" ]; then
    echo "FAIL: $1 would start the programs as root; run it as an ordinary user (ctest does, through tests/utente_comune.sh), or mark it '# needs root: WHY'" >&2
    exit 1
  fi
  # $$ alone is not unique: a script in a pid namespace of its own is pid 1
  # or 2 there, as is the same script run for the other form.
  M90_PRESA_BASE=m90-$1-$$-$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')
  M90_PRESA=$M90_PRESA_BASE
  M90_PULIZIA=${2:-}
  M90_NUMERO=0
  # tmux starts a window's command with SHELL, else with the user's login
  # shell, which for a system user (nologin) refuses every command.
  export SHELL=/bin/bash
  trap _tmux_pulizia EXIT
}
_tmux_pulizia() {
  local presa
  for presa in "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$M90_PRESA_BASE" "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$M90_PRESA_BASE"-*; do
    [ -S "$presa" ] && tmux_fine "${presa##*/}"
  done
  if [ -n "$M90_PULIZIA" ]; then "$M90_PULIZIA"; fi
}
# The server m90-NAME-$$-RANDOM-SUFFIX from now on (for a worker of its own).
tmux_usa() { M90_PRESA=$M90_PRESA_BASE-$1; }
# Ends the current server and goes on with a fresh one: a new session on a
# server that is still going away fails with "server exited unexpectedly".
tmux_nuova() {
  tmux_fine "$M90_PRESA"
  M90_NUMERO=$((M90_NUMERO + 1))
  M90_PRESA=$M90_PRESA_BASE-$M90_NUMERO
}

# tmux on the current server, with no configuration file.
tm() { tmux -L "${M90_PRESA:?tmux_inizio first}" -f /dev/null "$@"; }
# What the pane shows now; nothing once it has gone.
schermo() { tm capture-pane -p -t "$M90_PANNELLO" 2>/dev/null || true; }
# Keys to the pane, as tmux send-keys takes them (-l for literal text).
tasti() { tm send-keys -t "$M90_PANNELLO" "$@"; }

# A wait that failed: the script's report, and 1 should the report return.
_fallita() {
  fallito "$@"
  return 1
}

# Waits at most $1 seconds (M90_ATTESA, 10) until the check "$2..." holds on
# the screen, given on standard input.
_attendi() {
  local limite=${1:-${M90_ATTESA:-10}} _
  shift
  for _ in $(seq 1 $((limite * 20))); do
    schermo | "$@" && return 0
    sleep 0.05
  done
  return 1
}
# True once the screen shows the text $1, within $2 seconds; quiet.
sullo_schermo() { _attendi "${2:-}" grep -qF -- "$1"; }
# Waits for the text $1 (for $2 seconds), or fails.
aspetta() { sullo_schermo "$@" || _fallita "\"$1\" never shown"; }
# Waits for a line of the screen to match the extended regular expression $1.
aspetta_re() { _attendi "${2:-}" grep -qE -- "$1" || _fallita "nothing matched /$1/"; }
# Waits until the text $1 has gone from the screen.
aspetta_via() { _attendi "${2:-}" _senza "$1" || _fallita "\"$1\" never went"; }
_senza() { ! grep -qF -- "$1"; }
# Waits (M90_ATTESA seconds, 10) for any of the texts; prints the one seen.
aspetta_tra() {
  local _ t s
  for _ in $(seq 1 $((${M90_ATTESA:-10} * 20))); do
    s=$(schermo)
    for t in "$@"; do
      if grep -qF -- "$t" <<<"$s"; then
        printf '%s\n' "$t"
        return 0
      fi
    done
    sleep 0.05
  done
  _fallita "none of the texts shown: $*"
}
# The program in the pane, by its pid: the first of the pane's process and
# its descendants, nearest first, that is the program itself (MORVIKB or
# MORVIK; in the emulated form build/M90, whose main thread runs the .COM
# program). Nothing when it has not started yet or has gone.
_programma_pid() {
  local nomi=" MORVIKB MORVIK " coda figli p f nome
  [ "${M90_FORMA:-nativo}" = dos ] && nomi=" M90 "
  coda=$(tm display -p -t "$M90_PANNELLO" '#{pane_pid}' 2>/dev/null) || return 0
  read -ra coda <<<"$coda"
  while [ ${#coda[@]} -gt 0 ]; do
    p=${coda[0]}
    coda=("${coda[@]:1}")
    nome=$(cat "/proc/$p/comm" 2>/dev/null) || continue
    if [[ $nomi == *" $nome "* ]]; then
      printf '%s\n' "$p"
      return 0
    fi
    for f in "/proc/$p/task/"*/children; do
      read -ra figli <"$f" 2>/dev/null || true
      coda+=("${figli[@]}")
    done
  done
}
# ppoll's number in the kernel's table of this machine: every wait of the
# programs is one ppoll in their main thread (HOST/Macchina.cpp). Only
# x86_64 has been run; arm64 and riscv64 share the generic table.
_numero_ppoll() {
  case $(uname -m) in
    x86_64) echo 271 ;;
    aarch64 | riscv64) echo 73 ;;
    *) _fallita "ppoll's system call number on $(uname -m) is not known to tmux.sh" ;;
  esac
}
# Waits (for $1 seconds, M90_ATTESA, 10) until the program in the pane is
# asleep in its wait: its main thread blocked in ppoll, in an interruptible
# sleep, the same call before and after the look at its state. The kernel
# shows a call's number only while the thread is off the CPU, so a poll that
# only looks (the start-up's and a page's look for a key pressed too early,
# which drops it) never passes for one. Called after a wait for what the
# program drew: the main thread draws, so a wait it is seen in began after
# that drawing, and a key sent now is read, not dropped. Another thread
# (the emulated terminal's, in poll on its signal pipe; the beeper's) is not
# looked at. /proc/PID/syscall is open to a process of the same user that
# may trace the program: a kernel whose Yama ptrace_scope is 1 or more
# keeps it from the scripts, and the wait fails saying so.
addormentato() {
  local limite=${1:-${M90_ATTESA:-10}} numero pid="" prima dopo stato _
  numero=$(_numero_ppoll) || return 1
  for _ in $(seq 1 $((limite * 20))); do
    if [ -z "$pid" ] || [ ! -d "/proc/$pid" ]; then pid=$(_programma_pid); fi
    if [ -n "$pid" ]; then
      if ! prima=$(LC_ALL=C cat "/proc/$pid/syscall" 2>&1); then
        case $prima in
          *denied* | *permitted*)
            _fallita "/proc/$pid/syscall: $prima (Yama ptrace_scope $(cat /proc/sys/kernel/yama/ptrace_scope 2>/dev/null || echo absent))"
            return 1
            ;;
        esac
        pid=  # gone, or going: looked for again
      elif [ "${prima%% *}" = "$numero" ]; then
        stato=$(cat "/proc/$pid/stat" 2>/dev/null) || stato=
        stato=${stato##*) }
        dopo=$(cat "/proc/$pid/syscall" 2>/dev/null) || dopo=
        [ "${stato%% *}" = S ] && [ "$dopo" = "$prima" ] && return 0
      fi
    fi
    sleep 0.05
  done
  _fallita "the program never waited for input (pid ${pid:-not found})"
}

# True once the session of the pane has gone from the server, within $1
# seconds; quiet.
aspetta_chiusa() {
  local _
  for _ in $(seq 1 $((${1:-${M90_ATTESA:-10}} * 20))); do
    tm has-session -t "$M90_PANNELLO" 2>/dev/null || return 0
    sleep 0.05
  done
  return 1
}

# Waits for the file $1 that holds a program's exit status, for at most $2
# seconds, and prints it. Fails when it never comes; quiet.
aspetta_uscita() {
  local _
  for _ in $(seq 1 $((${2:-${M90_ATTESA:-10}} * 20))); do
    [ -s "$1" ] && { cat "$1"; return 0; }
    sleep 0.05
  done
  return 1
}
# The same, and a failure when the program did not end.
uscita() { aspetta_uscita "$@" || _fallita "the program did not end"; }

# Ends the tmux server on socket $1 and waits until it has gone: a new
# session on a server that is still going away fails with "server exited
# unexpectedly".
tmux_fine() {
  local presa="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$1" _
  tmux -L "$1" kill-server 2>/dev/null || true
  for _ in $(seq 1 100); do
    [ -S "$presa" ] || return 0
    tmux -L "$1" has-session 2>/dev/null || { rm -f "$presa"; return 0; }
    sleep 0.02
  done
}

