#!/usr/bin/env bash
# The owner banner (-DM90_BANNER) in the forms an owner gives it: each case
# configures a scratch build (no build) and either checks the bytes of the
# banner that Variante.h hands the programs, read back by the compiler, or
# checks that the configuration stops with a message that says why.
# Usage: banner.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/aiuti/esito.sh"
sorgenti=$(cd "$2" && pwd)
for comando in cmake iconv od; do
  command -v $comando >/dev/null || { echo "SKIP: no $comando"; exit 77; }
done
cartella=$(mktemp -d /tmp/m90-e2e-banner-XXXXXX)
trap 'rm -rf "$cartella"' EXIT

# The bytes of the banner as the program gets them: a small program built
# against the generated header writes them out.
cat >"$cartella/leggi.cpp" <<'EOF'
#include "Variante.h"
#include <cstdio>
int main() {
  static const char banner[] = M90_BANNER;
  std::fwrite(banner, 1, sizeof banner - 1, stdout);
  return 0;
}
EOF
esadecimale() { od -An -tx1 -v | tr -d ' \n'; }
# 20 bytes: the CP437 bytes given (printf escapes), blanks on the right.
atteso() { LC_ALL=C printf '%-20s' "$(printf "$1")" | esadecimale; }

# name | banner as given to -D (bash $'...' escapes) | expected CP437 bytes,
# or "refused: TEXT" for a configuration that must stop saying TEXT
casi=$(cat <<'EOF'
esatto|Magazzino Centrale 1|Magazzino Centrale 1
corto|Magazzino|Magazzino
spazi_in_coda|   Raccolta  dati   |   Raccolta  dati
vuoto||
troppo_lungo|Magazzino Centrale 12|refused: at most 20 characters.*has 21
utf8|Citt\xc3\xa0|Citt\x85
utf8_20_caratteri|Qualit\xc3\xa0 e Velocit\xc3\xa0 1|Qualit\x85 e Velocit\x85 1
utf8_21_caratteri|Qualit\xc3\xa0 e Velocit\xc3\xa0 12|refused: at most 20 characters.*has 21
cifra_dopo_escape|Citt\xc3\xa02000 \xce\xa9beta|Citt\x852000 \xeabeta
virgolette|Il "re" \\ ? ;x|Il "re" \\ ? ;x
euro|Prezzo in \xe2\x82\xac|refused: code page 437 lacks
latin1|Citt\xe0|refused: not UTF-8
EOF
)

while IFS='|' read -r nome dato atteso_; do
  cartella_build=$cartella/$nome
  banner=$(printf '%b' "$dato")
  esito=0
  cmake -S "$sorgenti" -B "$cartella_build" -DBUILD_TESTING=OFF "-DM90_BANNER=$banner" >"$cartella/$nome.log" 2>&1 || esito=$?
  if [[ $atteso_ == "refused: "* ]]; then
    [ $esito -ne 0 ] || fallito "$nome: accepted"
    # CMake wraps a long message over lines; the banner in it may not be UTF-8.
    messaggio=$(LC_ALL=C tr -s ' \n' '  ' <"$cartella/$nome.log")
    LC_ALL=C grep -aq "M90_BANNER.*${atteso_#refused: }" <<<"$messaggio" || fallito "$nome: $messaggio"
    [ ! -e "$cartella_build/variante/MORVIKB/Variante.h" ] || fallito "$nome: Variante.h written"
    continue
  fi
  [ $esito -eq 0 ] || fallito "$nome: refused: $(cat "$cartella/$nome.log")"
  for p in MORVIKB MORVIK; do
    h=$cartella_build/variante/$p/Variante.h
    # The program's text is CP437 written as \x.. escapes: the header is ASCII.
    if LC_ALL=C grep -n '[^ -~]' "$h"; then fallito "$nome: $p/Variante.h holds bytes outside ASCII"; fi
    compilatore=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cartella_build/CMakeCache.txt")
    "$compilatore" -std=c++17 -Wall -Wextra -Wpedantic -Werror -I"$cartella_build/variante/$p" "$cartella/leggi.cpp" -o "$cartella/leggi" 2>"$cartella/cc.log" ||
      fallito "$nome: $p/Variante.h does not compile: $(cat "$cartella/cc.log"; grep BANNER "$h")"
    avuto=$("$cartella/leggi" | esadecimale)
    [ "$avuto" = "$(atteso "$atteso_")" ] || fallito "$nome: $p banner bytes $avuto, not $(atteso "$atteso_") ($(grep BANNER "$h"))"
  done
done <<<"$casi"
riuscito
