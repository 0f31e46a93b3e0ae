# shellcheck shell=bash
# Sourced by the end-to-end scripts that run the programs: which form of
# them this run drives, and the command line that starts one. M90_FORMA
# (ctest sets it) is `nativo`, the PC's own build/MORVIKB and build/MORVIK
# (the default), or `dos`, the terminal's build/dos/MORVIKB.COM and
# build/dos/MORVIK.COM run by the emulated terminal build/M90, which serves
# them with the same host layer: the same settings, screen, keys, scanner
# line, Kermit server and exit statuses. Scripts drive both alike.
#
#   . "$(dirname "$0")/aiuti/forma.sh"
#   forma_inizio "$build" MORVIKB MORVIK   # skips (77) when a program is not built
#   tm new-session ... "cd '$cartella' && $(programma MORVIKB); echo \$? >rc"
#   mapfile -t comando < <(programma_parole MORVIK)   # as words: "${comando[@]}" --help
#   forma_salta "WHY"                      # for a script the emulated form cannot run

M90_FORMA=${M90_FORMA:-nativo}
case $M90_FORMA in
  nativo | dos) ;;
  *)
    echo "FAIL: M90_FORMA=$M90_FORMA: neither nativo nor dos" >&2
    exit 1
    ;;
esac

# The build folder ($1) and the programs ($2...) the script starts: each
# must be built in this form, else the script is skipped with one line that
# says what is missing.
forma_inizio() {
  M90_FORMA_BUILD=${1:?build folder}
  shift
  local p
  if [ "$M90_FORMA" = dos ]; then
    [ -x "$M90_FORMA_BUILD/M90" ] || { echo "SKIP: $M90_FORMA_BUILD/M90 is not built (no emulated terminal in this build)"; exit 77; }
    for p in "$@"; do
      [ -f "$M90_FORMA_BUILD/dos/$p.COM" ] || { echo "SKIP: $M90_FORMA_BUILD/dos/$p.COM is not built"; exit 77; }
    done
  else
    for p in "$@"; do
      [ -x "$M90_FORMA_BUILD/$p" ] || { echo "SKIP: $M90_FORMA_BUILD/$p is not built"; exit 77; }
    done
  fi
}

# A script that the emulated form cannot run at all: skipped there, with
# the reason $1.
forma_salta() {
  if [ "$M90_FORMA" = dos ]; then
    echo "SKIP: not in the emulated form: $1"
    exit 77
  fi
}

# The words that start the program $1 in this form, one a line:
#   mapfile -t comando < <(programma_parole MORVIKB)
programma_parole() {
  if [ "$M90_FORMA" = dos ]; then
    printf '%s\n' "${M90_FORMA_BUILD:?forma_inizio first}/M90" "$M90_FORMA_BUILD/dos/$1.COM"
  else
    printf '%s\n' "${M90_FORMA_BUILD:?forma_inizio first}/$1"
  fi
}

# The same as one line of shell words, for a command given to tmux or sh.
programma() {
  local _p _riga
  mapfile -t _p < <(programma_parole "$1")
  _riga=$(printf '%q ' "${_p[@]}")
  printf '%s' "${_riga% }"
}
