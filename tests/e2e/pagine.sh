#!/usr/bin/env bash
# Every text page of both programs, byte for byte, on the screen the form
# draws it on: the native console, or in the emulated form the terminal's
# BIOS teletype, which acts on 07h, 08h, 0Ah and 0Dh as a teletype does (a
# lone 0Ah keeps the column, 0Dh goes to column 1, 08h goes back). The menu,
# acquisition with a scanned code that holds 07h and 08h (their glyphs, as
# every other byte), the deletion prompt and its confirmation, and the
# setup page drawn over the menu, under faketime.
# Usage: pagine.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for comando in tmux faketime; do
  command -v "$comando" >/dev/null || { echo "SKIP: $comando missing"; exit 77; }
done
. "$(dirname "$0")/aiuti/forma.sh"
forma_inizio "$build" MORVIKB MORVIK
cartella=$(mktemp -d /tmp/m90-e2e-pagine-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() {
  exec 3>&- 2>/dev/null || true
  rm -rf "$cartella"
}
tmux_inizio pagine pulisci
banner=$(cat "$build/banner/utf8" 2>/dev/null || printf '   Raccolta  dati   ')
export TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8

# The 8 lines of the LCD as the PC's picture shows them, frame cut off;
# with $1, the clock's seconds read as "ss".
lcd() {
  schermo | sed -n '/^┌─*┐$/,/^└─*┘$/p' | sed '1d;$d;s/^│//;s/│$//' |
    if [ -n "${1:-}" ]; then sed -E 's/14:05:[0-5][0-9]/14:05:ss/'; else cat; fi
}
# The LCD must come to show the 8 lines of standard input exactly ($2: the
# clock's seconds as "ss").
pagina() {
  local nome=$1 orologio=${2:-} attesa _
  attesa=$(cat)
  for _ in $(seq 1 100); do
    [ "$(lcd "$orologio")" = "$attesa" ] && return 0
    sleep 0.05
  done
  fallito "$programma, $nome: the LCD shows
$(lcd | sed 's/^/|/;s/$/|/')
-- instead of:
$(sed 's/^/|/;s/$/|/' <<<"$attesa")"
}

for programma in MORVIKB MORVIK; do
  if [ $programma = MORVIKB ]; then titolo="  Morvi (B) v.1.3   "; else titolo="     Morvi v.1.2    "; fi
  rm -rf "$cartella/d" "$cartella/SCANNER" "$cartella/uscita"
  mkdir "$cartella/d"
  mkfifo "$cartella/SCANNER"
  tmux_nuova
  tm new-session -d -s m90 -x 100 -y 40 \
    "cd '$cartella/d' && M90_SCANNER='$cartella/SCANNER' faketime '2008-02-26 14:05:09' $(programma $programma); echo \$? > '$cartella/uscita'; sleep 60"
  aspetta "F1 - Acquisizione"
  addormentato
  menu=$(printf '%s\n' "$banner" "--------------------" "$titolo" "--------------------" \
    "        MENU  '     " " F1 - Acquisizione  " " F2 - Cancellazione " " F3 - Trasmissione  ")
  pagina menu <<<"$menu"

  tasti F1
  aspetta "Inserimento DATI"
  exec 3>"$cartella/SCANNER"
  printf 'A\a\bB\n' >&3
  aspetta "[0001]"
  pagina "acquisition, a code A 07h 08h B" <<'EOF'
Inserimento DATI    
Codice :            
____________________
____                
A•◘B                
                    
F4=Ritorno          
Num.Rec.: [0001]    
EOF
  exec 3>&-
  tasti Escape
  aspetta "F1 - Acquisizione"

  tasti F2
  pagina "deletion prompt" <<'EOF'
╔══════════════════╗
║   ELIMINAZIONE   ║
║      RECORD      ║
╚══════════════════╝
  Vuoi  cancellare  
   i record ?       
       1 = Sì       
       0 = NO       
EOF
  tasti 1
  pagina "deletion done" <<'EOF'
╔══════════════════╗
║      Record      ║
║    Cancellati    ║
╚══════════════════╝
   Premi un tasto   
   per continuare   
                    
                    
EOF
  tasti x
  aspetta "F1 - Acquisizione"
  pagina "menu again" <<<"$menu"

  # The clock's seconds run on: any second of the minute.
  tasti 9
  riga1=" Ora: 14:05:ss  ${banner:16:4}"
  pagina setup orologio <<EOF
$riga1
  Data: Martedì ----
26 Febbraio 2008${titolo:16:4}
╔══════════════╗----
║  Setup  M90  ║    
╚══════════════╝ne  
 6  Beep Volume one 
7/8 Beep ON/OFFone  
EOF
  tasti Escape
  aspetta "F1 - Acquisizione"
  tasti Escape
  [ "$(uscita "$cartella/uscita")" = 0 ] || fallito "$programma: exit status $(cat "$cartella/uscita")"
  echo "$programma: every page as it stands"
done
riuscito
