#!/usr/bin/env bash
# The emulated terminal build/M90 in a real terminal (tmux), running the
# tests' own .COM programs (tests/dos/Prove.cpp): its command line; each
# service of the table against the real screen, key queue, clock and files;
# each kind of bad input and fault (one line on standard error, the exit
# status, the terminal given back); and a signal while the program computes
# or holds a handle open.
# Usage: m90.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "SKIP: tmux missing"; exit 77; }
command -v python3 >/dev/null || { echo "SKIP: python3 missing"; exit 77; }
[ -x "$build/M90" ] || { echo "SKIP: $build/M90 not built (no libunicorn)"; exit 77; }
[ -f "$build/dos/TFILE.COM" ] || { echo "SKIP: the tests' .COM programs not built (no g++-multilib)"; exit 77; }
dos=$build/dos
cartella=$(mktemp -d /tmp/m90-e2e-m90-XXXXXX)
. "$(dirname "$0")/aiuti/tmux.sh"
pulisci() { rm -rf "$cartella"; }
tmux_inizio m90 pulisci

da_mostrare() { mostra_file "$cartella/d/err"; }
# Runs M90 with the arguments in a fresh 80 x 24 terminal, in a fresh
# folder $cartella/d that the command $1 has prepared; the terminal's
# settings are kept before and after.
avvia_in() {
  local prepara=$1
  shift
  tmux_nuova
  rm -rf "$cartella/d"
  mkdir "$cartella/d"
  "$prepara"
  if [ -n "${seme:-}" ]; then cp -r "$seme"/. "$cartella/d/"; fi
  { echo 'echo $$ >pid'; [ -z "${limite:-}" ] || echo "ulimit -v $limite"; printf 'exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 M90_AUDIO=none'; printf ' %q' "$build/M90" "$@"; echo; } >"$cartella/caso.sh"
  tm new-session -d -s m90 -x 80 -y 24 \
    "cd '$cartella/d' && stty -g >../stty0; sh ../caso.sh 2>err; echo \$? >rc.new; stty -g >../stty1; mv rc.new rc; sleep 60"
}
avvia() { avvia_in true "$@"; }
# The program ended with status $2 and the terminal as it was.
finito() {
  local come=$1 stato=$2
  [ "$(uscita "$cartella/d/rc")" = "$stato" ] || fallito "$come: exit status $(cat "$cartella/d/rc"), not $stato"
  cmp -s "$cartella/stty0" "$cartella/stty1" || fallito "$come: terminal settings not restored"
}
# Where the bytes $2 (hex) stand in the program $1, as the CPU's IP, $3 on.
ip_di() {
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); k=d.find(bytes.fromhex(sys.argv[2])); assert k >= 0 and d.find(bytes.fromhex(sys.argv[2]), k+1) < 0; print("1000:%04X" % (0x100 + k + int(sys.argv[3])))' "$@"
}

# The command line: --help and --version on standard output, anything else
# one line on standard error and status 2.
"$build/M90" --help >"$cartella/out" 2>"$cartella/err" || fallito "--help: exit status $?"
grep -q '^usage: M90 \[OPTION\]... FILE.COM | --help | --version$' "$cartella/out" && [ ! -s "$cartella/err" ] || fallito "--help: $(cat "$cartella/out" "$cartella/err")"
versione=$(sed -n 's/^#define M90_VERSIONE "\(.*\)"$/\1/p' "$build/versione/Versione.h")
[ "$("$build/M90" --version)" = "M90 (M90) $versione" ] || fallito "--version: $("$build/M90" --version)"
for argomenti in "" "-x" "--help --version" "$dos/TFILE.COM altro"; do
  esito=0
  # shellcheck disable=SC2086
  "$build/M90" $argomenti >"$cartella/out" 2>"$cartella/err" </dev/null || esito=$?
  [ $esito -eq 2 ] && [ "$(wc -l <"$cartella/err")" -eq 1 ] && [ ! -s "$cartella/out" ] || fallito "'$argomenti': exit $esito, $(cat "$cartella/out" "$cartella/err")"
done

# Bad input: one line and status 2 before the screen is taken.
printf 'MZ\x90\x00' >"$cartella/exe.com"
printf 'ZM\x90\x00' >"$cartella/zm.com"
: >"$cartella/vuoto.com"
head -c $((0xFF00 - 1024 + 1)) /dev/zero >"$cartella/lungo.com"
head -c $((0xFF00 - 1024)) /dev/zero >"$cartella/giusto.com"
while IFS='|' read -r file atteso; do
  avvia "$file"
  finito "$file" 2
  [ "$(wc -l <"$cartella/d/err")" -eq 1 ] && grep -qF -- "$atteso" "$cartella/d/err" || fallito "$file: $(cat "$cartella/d/err")"
done <<EOF2
$cartella/manca.com|manca.com: cannot read: No such file or directory
$cartella|not a plain file
$cartella/exe.com|an .EXE program, not a .COM
$cartella/zm.com|an .EXE program, not a .COM
$cartella/vuoto.com|not a .COM program: 0 bytes
$cartella/lungo.com|not a .COM program: 64257 bytes
EOF2
# The longest that fits is taken: its zero bytes run into the end of the
# segment, an access outside it.
avvia "$cartella/giusto.com"
finito "the longest .COM" 3
grep -q '^M90: giusto.com: access outside the segment, in the block at 1000:' "$cartella/d/err" || fallito "the longest .COM: $(cat "$cartella/d/err")"

# Faults after the screen is taken: status 3, the one line names it, with
# the CS:IP of the int itself or of the instruction.
while IFS='|' read -r prova byte passo atteso; do
  avvia "$dos/$prova.COM"
  finito "$prova" 3
  dove=$(ip_di "$dos/$prova.COM" "$byte" "$passo")
  [ "$(cat "$cartella/d/err")" = "M90: $prova.COM: $atteso at $dove" ] || fallito "$prova: $(cat "$cartella/d/err"), expected '$atteso at $dove'"
done <<'EOF2'
TINT|cd15|0|int 15h is not on the M90,
TFUNZ|b430cd21|2|int 21h function 30h is not on the M90,
TOPCODE|0f0b|0|invalid opcode,
TFUORI|66bb00000200eb00678a|8|access outside the segment, in the block
TBUFFER|b43fcd21|2|int 21h function 3Fh: its buffer lies outside the segment,
EOF2

# Programs of a few bytes that the M90 cannot run: a CPU exception is
# never taken for the `int` whose bytes stand before it, the CPU has no
# FPU, ports and system calls end the program, HLT and the system's own
# instructions (which a program's privilege does not run) are named, with
# a prefix or after the bytes of an `int 0Dh` too. Where the CPU tells only
# the translated block, the line says so. The self-modifying
# loop is ended before M90 grows past 512 MB (the CPU library would fill
# its 1 GiB buffer of translated code and abort).
while IFS='|' read -r prova byte atteso; do
  printf "$(sed 's/../\\x&/g' <<<"$byte")" >"$cartella/$prova.COM"
  avvia "$cartella/$prova.COM"
  picco=0
  while [ ! -e "$cartella/d/rc" ]; do
    r=$(awk '/^VmHWM/ {print $2}' "/proc/$(cat "$cartella/d/pid" 2>/dev/null)/status" 2>/dev/null || true)
    [ -z "$r" ] || [ "$r" -le "$picco" ] || picco=$r
    sleep 0.1
  done
  finito "$prova" 3
  # shellcheck disable=SC2053
  [[ "$(cat "$cartella/d/err")" == "M90: $prova.COM: "$atteso ]] || fallito "$prova: '$(cat "$cartella/d/err")', expected '$atteso'"
  [ "$picco" -lt $((512 * 1024)) ] || fallito "$prova: M90 grew to $picco kB"
done <<'EOF2'
DIVISIONE|31c9b8cd00f6f1c3|divide error, at 1000:0105
FPU|b8410ebbcd10d9e8c3|an FPU instruction, and the M90 has no FPU, at 1000:0106
IN|e460c3|IN from port 0060h: the M90 has no port a program may use, in the block at 1000:0100
OUT|b0fee664c3|OUT to port 0064h: the M90 has no port a program may use, in the block at 1000:0100
SYSCALL|0f05c3|SYSCALL or SYSENTER, which the M90 cannot run, in the block at 1000:0100
HLT|90f4c3|HLT, which the M90 does not run, at 1000:0101
WRMSR|31c931c031d20f30c3|WRMSR, which the M90 does not run, at 1000:0106
RDMSR|31c90f32c3|RDMSR, which the M90 does not run, at 1000:0102
CR4|0f20e00f22e0c3|MOV to or from a control register, which the M90 does not run, at 1000:0100
CR0|0f20c00f22c0c3|MOV to or from a control register, which the M90 does not run, at 1000:0100
DR7|31c00f23f8c3|MOV to or from a debug register, which the M90 does not run, at 1000:0102
LGDT|0f01160000c3|LGDT, which the M90 does not run, at 1000:0100
LIDT|0f011e0000c3|LIDT, which the M90 does not run, at 1000:0100
INVD|0f08c3|INVD, which the M90 does not run, at 1000:0100
WBINVD|0f09c3|WBINVD, which the M90 does not run, at 1000:0100
CLTS|0f06c3|CLTS, which the M90 does not run, at 1000:0100
PREFISSO|31c9660f30c3|WRMSR, which the M90 does not run, at 1000:0102
PRIVCD|b9cd0d0f30c3|WRMSR, which the M90 does not run, at 1000:0103
SMC|bf0a01ff4501ffd7ebf9b80000c3|it rewrites its own code faster than the CPU library can follow (384 MB of translated code), in the block at 1000:*
EOF2

# An abort of the CPU library (its own assertion) or a crash: the terminal
# given back, one line, status 3.
avvia "$dos/TCALCOLA.COM"
aspetta CALCOLA
kill -ABRT "$(cat "$cartella/d/pid")"
finito "SIGABRT" 3
[ "$(cat "$cartella/d/err")" = "M90: TCALCOLA.COM: ended by a fault of the CPU library (signal 6)" ] || fallito "SIGABRT: $(cat "$cartella/d/err")"

# Under a limit of the address space the CPU cannot start: one line and
# status 2, before the terminal is taken.
limite=600000 avvia "$dos/TFILE.COM"
finito "ulimit -v 600000" 2
[ "$(cat "$cartella/d/err")" = "M90: the CPU cannot start: no memory for its translated code" ] || fallito "ulimit -v 600000: $(cat "$cartella/d/err")"

# The end names only the failure that ended the program: after a failed
# open and a failed seek, the seek's; a program that went on after a
# failure (a key poll) and ends with 0 names none, as MORVIKB.COM ending
# with no LOGO2.MAT.
printf '\xb8\x00\x3d\xba\x15\x01\xcd\x21\xb8\x00\x42\xbb\x63\x00\xcd\x21\xb8\x01\x4c\xcd\x21MANCA.TXT\x00' >"$cartella/SPOSTA.COM"
printf '\xb8\x00\x3d\xba\x11\x01\xcd\x21\xb4\x01\xcd\x16\xb8\x00\x4c\xcd\x21LOGO2.MAT\x00' >"$cartella/DOPO.COM"
while IFS='|' read -r prova stato atteso; do
  avvia "$cartella/$prova.COM"
  finito "$prova" "$stato"
  [ "$(cat "$cartella/d/err")" = "$atteso" ] || fallito "$prova: '$(cat "$cartella/d/err")', expected '$atteso'"
done <<'EOF2'
SPOSTA|1|int 21h function 42h failed: DOS error 6, handle not valid
DOPO|0|
EOF2
avvia "$dos/MORVIKB.COM"
aspetta "F1 - Acquisizione"
tasti Escape
finito "MORVIKB.COM without LOGO2.MAT" 0
[ ! -s "$cartella/d/err" ] || fallito "MORVIKB.COM without LOGO2.MAT: $(cat "$cartella/d/err")"

# The screen: cursor, output with the model's wrap; the key poll leaves the
# key and the read takes it (F1, 134, the exit status). Waiting, the program
# sleeps.
avvia "$dos/TSCHERMO.COM"
aspetta "│    CIAO            │"
aspetta "│ABCDEFGHIJKLMNOPQRST│"
aspetta "│UVWXY               │"
[ "$(cut -d' ' -f3 "/proc/$(cat "$cartella/d/pid")/stat")" = S ] || fallito "the program waiting for a key is not asleep"
tasti F1
finito "the screen" 134
grep -qx "TASTO 134" <(schermo | sed 's/ *$//') || fallito "the key read"

# The clock: today's date, the weekday in the status.
avvia "$dos/TORA.COM"
finito "the clock" $((10 + $(date +%w)))
schermo | grep -qx "$(date +%F)" || fallito "the date: $(date +%F)"

# The files: every step of the program as DOS gives it (its status names
# the first that did not), and the folder as it leaves it.
avvia "$dos/TFILE.COM"
finito "the files" 0
aspetta "FILE OK"
[ "$(ls "$cartella/d" | grep -v '^err$\|^rc$\|^pid$' | tr '\n' ' ')" = "NUOVO.TXT " ] || fallito "the folder: $(ls "$cartella/d")"
[ "$(cat "$cartella/d/NUOVO.TXT")" = ABCD ] || fallito "NUOVO.TXT: $(cat "$cartella/d/NUOVO.TXT")"

# Links planted in the folder: the guest opens none of them, not M90's own
# environment, not a file outside the folder under the logo's name.
collegamenti() {
  printf 'FUORI' >"$cartella/fuori"
  printf 'PIANO' >"$cartella/d/PIANO.TXT"
  ln -s /proc/self/environ "$cartella/d/LNK.TXT"
  ln -s ../fuori "$cartella/d/LOGO2.MAT"
}
avvia_in collegamenti "$dos/TCOLLEGA.COM"
finito "the links" 0
aspetta "COLLEGA OK"
[ "$(cat "$cartella/fuori")" = FUORI ] && [ -L "$cartella/d/LNK.TXT" ] && [ -L "$cartella/d/LOGO2.MAT" ] ||
  fallito "a link or what it points at changed"

# A signal while the program computes, calling nothing: it ends, 128 + N.
for segnale in TERM HUP INT; do
  avvia "$dos/TCALCOLA.COM"
  aspetta CALCOLA
  kill -"$segnale" "$(cat "$cartella/d/pid")"
  finito "SIG$segnale while computing" $((128 + $(kill -l "$segnale")))
done

# A signal while a handle is open waits for its close: the key that comes
# after it still has the rest written, and the program ends at the close.
avvia "$dos/TAPERTO.COM"
aspetta APERTO
kill -TERM "$(cat "$cartella/d/pid")"
tasti x
finito "SIGTERM with a handle open" 143
[ "$(cat "$cartella/d/APERTO.TXT")" = PRIMADOPO ] || fallito "APERTO.TXT: $(cat "$cartella/d/APERTO.TXT")"
[ ! -e "$cartella/d/DOPO.TXT" ] || fallito "the program went on past the close"

# A program that holds a file, or the readings aside, and never reaches a
# safe point: a signal ends it after a second, a second signal at once,
# with the files as the rules allow: the append cut back, the file it
# created removed, the readings under their name; the terminal given back.
# The same for one that waits for a key that never comes.
seme=$cartella/letture
mkdir "$seme"
printf 'OLD1\r\n' >"$seme/LETTURE.TXT"
printf '\xb8\x01\x3d\xba\x1f\x01\xcd\x21\x89\xc3\xb8\x02\x42\x31\xc9\x31\xd2\xcd\x21\xb4\x40\xb9\x04\x00\xba\x2b\x01\xcd\x21\xeb\xfeLETTURE.TXT\x00MEZZ' >"$cartella/ACCODA.COM"
printf '\xb4\x56\xba\x0c\x01\xbf\x18\x01\xcd\x21\xeb\xfeLETTURE.TXT\x00LETTURE.OK\x00' >"$cartella/DAPARTE.COM"
printf '\xb4\x3c\x31\xc9\xba\x0b\x01\xcd\x21\xeb\xfeTMP.000\x00' >"$cartella/COPIA.COM"
while IFS='|' read -r prova pronto segnali; do
  avvia "$prova"
  until (cd "$cartella/d" && eval "$pronto") 2>/dev/null; do sleep 0.05; done
  stato=0
  for segnale in $segnali; do
    if [ "$segnale" = C-c ]; then tasti C-c; else kill -"$segnale" "$(cat "$cartella/d/pid")"; fi
    [ "$segnale" = C-c ] && segnale=INT
    [ $stato -ne 0 ] || stato=$((128 + $(kill -l "$segnale")))
  done
  finito "$prova with $segnali" $stato
  [ "$(ls "$cartella/d" | grep -v '^err$\|^rc$\|^pid$' | tr '\n' ' ')" = "LETTURE.TXT " ] || fallito "$prova with $segnali: the folder: $(ls "$cartella/d")"
  cmp -s "$seme/LETTURE.TXT" "$cartella/d/LETTURE.TXT" || fallito "$prova with $segnali: LETTURE.TXT: $(od -c "$cartella/d/LETTURE.TXT")"
done <<EOF2
$cartella/ACCODA.COM|[ "\$(stat -c %s LETTURE.TXT)" = 10 ]|TERM
$cartella/ACCODA.COM|[ "\$(stat -c %s LETTURE.TXT)" = 10 ]|TERM TERM
$cartella/DAPARTE.COM|[ -e LETTURE.OK ]|INT
$cartella/DAPARTE.COM|[ -e LETTURE.OK ]|C-c
$cartella/COPIA.COM|[ -e TMP.000 ]|HUP
$cartella/COPIA.COM|[ -e TMP.000 ]|QUIT
$dos/TAPERTO.COM|[ -s APERTO.TXT ]|TERM
EOF2
unset seme
# The programs in a smaller block than DOS gives at most: with less than
# they need (code, data and 4 KiB of stack, as their link says), one line
# on the screen and again on standard error, status 1, nothing written;
# with enough, the stack at the block's top (past it nothing is mapped).
avvia --memory 4 "$dos/MORVIKB.COM"
finito "MORVIKB.COM in 4 KiB" 2
grep -q "^M90: .*MORVIKB.COM: $(stat -c %s "$dos/MORVIKB.COM") bytes do not fit a block of 4 KiB$" "$cartella/d/err" || fallito "MORVIKB.COM in 4 KiB: $(cat "$cartella/d/err")"
for programma in MORVIKB MORVIK; do
  necessari=$(($(sed -n 's/^ *\(0x[0-9a-f]*\) *__kib_necessari = .*/\1/p' "$dos/$programma.map")))
  [ "$necessari" -gt 16 ] || fallito "$programma needs $necessari KiB: no smaller block to try"
  avvia --memory 16 "$dos/$programma.COM"
  finito "$programma in 16 KiB" 1
  riga="$programma: not enough memory: $necessari KiB needed, 16 KiB free"
  [ "$(cat "$cartella/d/err")" = "$riga" ] || fallito "$programma in 16 KiB: '$(cat "$cartella/d/err")', not '$riga'"
  schermo | grep -qF "$programma: not enough" || fallito "$programma in 16 KiB: the line is not on the screen"
  [ "$(ls "$cartella/d" | grep -v '^err$\|^rc$\|^pid$' | tr '\n' ' ')" = "" ] || fallito "$programma in 16 KiB wrote: $(ls "$cartella/d")"
  avvia --memory $(((necessari + 3) / 4 * 4)) "$dos/$programma.COM"
  aspetta "F1 - Acquisizione"
  tasti Escape
  finito "$programma in $(((necessari + 3) / 4 * 4)) KiB" 0
done

# A critical error on the write of a record: the program's handler answers
# Fail, the write fails, the half of the record that reached the disk is
# cut back and the fatal page shown; a Ctrl-Break during the deletion's
# renames ends nothing: the files are those of a deletion without one.
seme=$cartella/seme
mkdir "$seme"
printf 'OLD1          \r\n' >"$seme/LETTURE.TXT"
printf 'B1\r\n' >"$seme/LETTURE.BAK"
avvia --critical-error 40 "$dos/MORVIKB.COM"
aspetta "F1 - Acquisizione"
tasti F1
aspetta "Inserimento DATI"
tasti -l NEW2
tasti Enter
aspetta "*** ATTENZIONE ***"
finito "a critical error on the record's write" 0
cmp -s "$seme/LETTURE.TXT" "$cartella/d/LETTURE.TXT" || fallito "the half record stayed: $(od -c "$cartella/d/LETTURE.TXT")"
grep -qx "M90: MORVIKB.COM: int 21h function 40h: a critical error, answered Fail" "$cartella/d/err" || fallito "the critical error: $(cat "$cartella/d/err")"
cancella() {
  avvia "$@" "$dos/MORVIKB.COM"
  aspetta "F1 - Acquisizione"
  tasti F2
  aspetta "ELIMINAZIONE"
  tasti 1
  aspetta "Cancellati"
  tasti x
  aspetta "F1 - Acquisizione"
  tasti Escape
  finito "a deletion $*" 0
  (cd "$cartella/d" && for f in LETTURE.*; do printf '%s ' "$f"; od -An -c "$f" | tr -s ' '; done) >"$cartella/cancellati"
}
cancella
senza=$(cat "$cartella/cancellati")
for volta in 1 2; do
  cancella --ctrl-break 56:$volta
  con=$(cat "$cartella/cancellati")
  [ "$con" = "$senza" ] || fallito "Ctrl-Break at the deletion's rename $volta: '$con', not '$senza'"
done
unset seme
riuscito
