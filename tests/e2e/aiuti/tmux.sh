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
