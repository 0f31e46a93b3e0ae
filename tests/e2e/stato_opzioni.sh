#!/usr/bin/env bash
# The arguments of the real programs, answered before the terminal is taken
# and without one (standard input and output not a terminal): --help on
# standard output with exit 0, --version as one line with the package
# version and exit 0, anything else refused in one line on standard error
# with exit 2. Nothing is made in the current folder. In the emulated form
# the arguments are the emulated terminal's own (build/M90 --help), which
# answers them as the programs do, under its own name.
# Usage: stato_opzioni.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
build=$(cd "$1" && pwd)
versione=$(sed -n 's/^#define M90_VERSIONE "\(.*\)"$/\1/p' "$build/versione/Versione.h")
[ -n "$versione" ] || fallito "no M90_VERSIONE in $build/versione/Versione.h"
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB MORVIK
if [ "$M90_FORMA" = dos ]; then nomi=(M90); else nomi=(MORVIKB MORVIK); fi
cartella=$(mktemp -d /tmp/m90-e2e-opzioni-XXXXXX)
trap 'rm -rf "$cartella"' EXIT

for programma in "${nomi[@]}"; do
  comando=$build/$programma
  uso="usage: $programma [--help | --version]"
  # A word that is no option: the programs take none; the emulated terminal
  # takes it for the program to run, which is not there.
  nome_file="help#2##0#$programma: unknown argument 'help' (try --help)"
  # The emulated terminal is given a program to run: the first line of its
  # usage is its own; the rest is checked as the programs' is.
  if [ "$programma" = M90 ]; then
    uso=$("$comando" --help </dev/null 2>/dev/null | head -1) || true
    [[ $uso == "usage: M90 "* ]] || fallito "M90 --help: standard output '$uso'"
    nome_file="help#2##0#M90: help: cannot read: No such file or directory"
    casi_m90=("#2##0#M90: no program to run: M90 FILE.COM (try --help)")
  fi
  # ARGUMENTS # EXIT # STDOUT'S FIRST LINE # STDOUT'S LINES # STDERR
  casi=(
    "--help#0#$uso#many#"
    "--version#0#$programma (M90) $versione#1#"
    "-x#2##0#$programma: unknown argument '-x' (try --help)"
    "--oops#2##0#$programma: unknown argument '--oops' (try --help)"
    "$nome_file"
    "--help --version#2##0#$programma: unknown argument '--version' (try --help)"
    "--version x#2##0#$programma: unknown argument 'x' (try --help)"
    ${casi_m90[@]+"${casi_m90[@]}"}
  )
  for caso in "${casi[@]}"; do
    IFS='#' read -r argomenti uscita prima righe errore <<<"$caso"
    esito=0
    # shellcheck disable=SC2086
    (cd "$cartella" && "$comando" $argomenti >"$cartella/out" 2>"$cartella/err" </dev/null) || esito=$?
    [ "$esito" = "$uscita" ] || fallito "$programma $argomenti: exit status $esito, not $uscita"
    [ "$(head -1 "$cartella/out")" = "$prima" ] || fallito "$programma $argomenti: standard output '$(head -1 "$cartella/out")'"
    n=$(wc -l <"$cartella/out")
    case $righe in
    many) [ "$n" -gt 10 ] || fallito "$programma $argomenti: $n lines of usage" ;;
    *) [ "$n" = "$righe" ] || fallito "$programma $argomenti: $n lines on standard output" ;;
    esac
    [ "$(cat "$cartella/err")" = "$errore" ] || fallito "$programma $argomenti: standard error '$(cat "$cartella/err")'"
    echo "| \`$programma $argomenti\` | $uscita | $(head -1 "$cartella/out")$(cat "$cartella/err") |"
  done
  # The usage names every setting.
  "$comando" --help >"$cartella/out"
  for v in M90_SCANNER M90_SCANNER_SPEED M90_KERMIT_LINE M90_KERMIT_SPEED M90_KERMIT_PORT M90_KERMIT_TIMEOUT M90_AUDIO; do
    grep -qw "$v" "$cartella/out" || fallito "$programma --help does not name $v"
  done
  [ -z "$(ls -A "$cartella" | grep -vx -e out -e err)" ] || fallito "$programma made files: $(ls -A "$cartella")"
done
riuscito
