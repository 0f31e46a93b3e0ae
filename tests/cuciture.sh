#!/usr/bin/env bash
# The application folders reach the host only through its seams: the
# console, the DOS files, the program's end, the clock read and the firmware
# register block. Anything else of HOST/ (the machine, the PC side) included
# from FUNZIONI/, MAGAZ/ or MORVIKB/ fails this check, and so does a system
# header of the PC (ncurses, POSIX).
# Usage: tests/cuciture.sh SOURCE_DIR
set -uo pipefail
cd "$1"
cuciture=" Console.h FileDos.h FineProgramma.h Ora.h Registri.h "
stato=0
while IFS= read -r riga; do
  file=${riga%%:*}
  incluso=$(sed -E 's/.*#include [<"]([^">]+)[">].*/\1/' <<<"$riga")
  case $incluso in
  ../HOST/*)
    nome=${incluso#../HOST/}
    [[ $cuciture == *" $nome "* ]] || { echo "FAIL: $file includes $incluso, which is no seam of the host"; stato=1; }
    ;;
  *HOST*) echo "FAIL: $file includes $incluso"; stato=1 ;;
  curses.h|ncurses.h|unistd.h|fcntl.h|poll.h|sys/*|termios.h|pthread.h|alsa/*)
    echo "FAIL: $file includes the PC's $incluso"; stato=1 ;;
  esac
done < <(grep -rn '^[[:space:]]*#[[:space:]]*include' FUNZIONI MAGAZ MORVIKB)
[ $stato -eq 0 ] && echo "the application folders include only the host's seams:$cuciture"
exit $stato
