#!/usr/bin/env bash
# The application folders reach the host only through its seams: the
# console, the DOS files, the program's end, the clock read and the firmware
# register block. Anything else of HOST/ (the machine, the PC side) included
# from FUNZIONI/, MAGAZ/ or MORVIKB/ fails this check, and so does a system
# header of the PC (ncurses, POSIX). The host names the readings' files
# only in its custody. And the host's rooms include one another one way.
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

# The other way round: the host knows the readings' names in one place, the
# custody (HOST/Custodia.*), which every file call goes through. A name of
# them in a string of any other file of HOST/ is a rule kept twice.
while IFS= read -r riga; do
  echo "FAIL: ${riga%%:*} names a readings file outside HOST/Custodia: ${riga#*:}"
  stato=1
done < <(grep -rnE '"[^"]*(LETTURE\.|TMP\.000)' HOST --include='*.cpp' --include='*.h' | grep -v '^HOST/Custodia\.' |
  grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')
[ $stato -eq 0 ] && echo "the host names the readings' files only in HOST/Custodia"

# The host's rooms call one way: a room (a header and its .cpp, as
# HOST/Custodia.h and HOST/Custodia.cpp) that includes another is never
# included back by it, however far round. A room that calls back the one
# that owns it (handed the whole machine) shows here as a circle.
archi=()
for file in HOST/*.h HOST/*.cpp HOST/PC/*.h HOST/PC/*.cpp; do
  [ -f "$file" ] || continue
  da=${file%.*}
  while IFS= read -r incluso; do
    # Where the build finds it: beside the file, else on the host's paths.
    a=""
    for luogo in "$(dirname "$file")" HOST HOST/PC; do
      if [ -f "$luogo/$incluso" ]; then a=$(realpath -m --relative-to=. "$luogo/$incluso"); break; fi
    done
    case $a in HOST/*) ;; *) continue ;; esac
    a=${a%.*}
    [ "$a" != "$da" ] && archi+=("$da $a")
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
done
if cerchi=$(printf '%s\n' "${archi[@]}" | tsort 2>&1 >/dev/null) && [ -z "$cerchi" ]; then
  echo "the host's rooms include one another one way only (${#archi[@]} includes)"
else
  echo "FAIL: the host's rooms include one another in a circle:"
  sed -nE 's/^tsort: (-: input contains a loop:)?//p' <<<"$cerchi" | sed -E 's/^$/  circle:/; s/^HOST/    HOST/'
  stato=1
fi
exit $stato
