# shellcheck shell=bash
# Sourced by every end-to-end script (tmux.sh sources it): how a script
# ends, the same in all of them.
#
#   da_mostrare() { mostra_file "$cartella/err"; }  # optional: what a failure shows besides its line
#   fallito "MESSAGE"    # FAIL: MESSAGE, the screen, da_mostrare; exit 1
#   riuscito "DETAIL"    # the success line, NAME: ok (DETAIL); DETAIL optional
#
# A script with another need (a failure counted and the next case run, a
# worker's that returns) keeps a small wrapper of its own under the name
# fallito, defined after sourcing; the waits of tmux.sh call it, and
# return 1 should it return.

_esito_nome=$(basename "$0" .sh)

# Prints "FAIL: MESSAGE" on standard error, then the screen of the
# script's tmux server when it has one, then what the script's da_mostrare
# shows, and ends the script.
fallito() {
  echo "FAIL: $*" >&2
  if [ -n "${M90_PRESA:-}" ] && declare -F schermo >/dev/null; then
    echo "-- the screen ($M90_PRESA):" >&2
    schermo >&2
  fi
  if declare -F da_mostrare >/dev/null; then da_mostrare >&2 || true; fi
  exit 1
}

# The one success line: the script's name and ok, with DETAIL in brackets.
# shellcheck disable=SC2120 # DETAIL is optional
riuscito() { echo "$_esito_nome: ok${1:+ ($1)}"; }

# Each file named that exists, under a line with its name; after -A with
# its control bytes shown (cat -A).
mostra_file() {
  local f come=cat
  if [ "${1:-}" = -A ]; then
    come="cat -A"
    shift
  fi
  for f in "$@"; do
    if [ -f "$f" ]; then
      echo "-- $f:"
      $come "$f"
    fi
  done
}
