# Sourced by the end-to-end scripts.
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

# Waits until the pane $2 of the server on socket $1 shows the text $3, for
# at most $4 seconds (10). Fails when it never does.
tmux_aspetta() {
  local k
  for k in $(seq 1 $(( ${4:-10} * 20 ))); do
    tmux -L "$1" capture-pane -p -t "$2" 2>/dev/null | grep -qF -- "$3" && return 0
    sleep 0.05
  done
  return 1
}

# Waits for the file $1 that holds a program's exit status, for at most $2
# seconds (10), and prints it. Fails when it never comes.
aspetta_uscita() {
  local k
  for k in $(seq 1 $(( ${2:-10} * 20 ))); do
    [ -s "$1" ] && { cat "$1"; return 0; }
    sleep 0.05
  done
  return 1
}
