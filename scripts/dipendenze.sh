# Sourced by run.sh and test.sh: installs the Debian packages the project
# needs, or says which to install.
#   build: compiler, CMake, pkg-config, ncurses (the PC terminal), ALSA (the
#          beeper)
#   run:   C-Kermit (the transfer)
#   tests: GoogleTest (unit tests), tmux (end-to-end tests in a real
#          terminal), socat (serial line pairs), gkermit (a Kermit client
#          we did not write, fetching as an office's own), faketime (clock), libfiu
#          (failing I/O), clang and its runtime (libFuzzer), Google Benchmark,
#          bc, python3 and strace (benchmark figures), dpkg-dev (the Debian package
#          finds its library dependencies), lintian (Debian's checks of it),
#          python3-xlsxwriter (the office script's workbook) and
#          python3-openpyxl (reads the workbook back), fusefat and
#          dosfstools (a FAT disk of the tests), clang-format (the sources
#          as .clang-format describes them)
#   dos:   g++-multilib (the 32-bit headers that g++ -m16 needs for the
#          terminal's .COM programs) and libunicorn-dev (the emulated
#          terminal's CPU); the tests add dosbox (a DOS that we did not
#          write, to hold our DOS runtime against). Without them the native
#          programs are still built.
M90_PACCHETTI_RUN="g++ cmake make pkg-config libncurses-dev libasound2-dev ckermit"
M90_PACCHETTI_DOS="g++-multilib libunicorn-dev"
M90_PACCHETTI_DOS_TEST="dosbox"
M90_PACCHETTI_TEST="libgtest-dev dpkg-dev lintian libbenchmark-dev tmux socat gkermit faketime libfiu-dev fiu-utils clang libclang-rt-14-dev locales procps bc python3 strace python3-xlsxwriter python3-openpyxl fusefat dosfstools clang-format"

# The line that installs $@ as printed, for a user who is not root: sudo
# where it is installed, else su (a minimal Debian has no sudo). The list is
# read afresh first: a new system's is stale or empty.
m90_riga_installa() {
  local comando="apt-get update && apt-get install -y --no-install-recommends $*"
  if command -v sudo >/dev/null 2>&1; then
    echo "sudo sh -c '$comando'"
  else
    echo "su -c '$comando'"
  fi
}

# The packages of $@ that are not installed, one a line.
m90_mancanti() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Installs $@ as root, the list read afresh first.
m90_apt() {
  echo "Installing: $*"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

m90_installa() {
  local mancanti
  mapfile -t mancanti < <(m90_mancanti "$@")
  [ ${#mancanti[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    m90_apt "${mancanti[@]}" || exit 1
  else
    echo "Missing packages; install them first (as root) with: $(m90_riga_installa "${mancanti[@]}")" >&2
    exit 1
  fi
}

# Like m90_installa, for what only the DOS form needs: a machine that cannot
# have it (another architecture, no such package) builds the native
# programs, and this says that the DOS form is left out.
m90_installa_facoltativi() {
  local mancanti
  mapfile -t mancanti < <(m90_mancanti "$@")
  [ ${#mancanti[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && m90_apt "${mancanti[@]}" 2>/dev/null; then
    return 0
  fi
  echo "Not installed: ${mancanti[*]}; the terminal's DOS form (.COM programs, M90) is left out. To have it: $(m90_riga_installa "${mancanti[@]}")" >&2
  return 0
}

# The package version, from project() in CMakeLists.txt, the one place that
# holds it: known before anything is built. $1 is the checkout.
m90_versione() {
  local v
  v=$(sed -n 's/^project(M90 VERSION \([0-9][0-9.]*\).*/\1/p' "$1/CMakeLists.txt")
  [ -n "$v" ] || { echo "no version in $1/CMakeLists.txt" >&2; return 1; }
  echo "$v"
}
