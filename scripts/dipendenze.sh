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
#          as .clang-format describes them), iproute2 (ss: the office
#          service's wait for a terminal on TCP), systemd (systemd-analyze
#          reads the office's units) and udev (udevadm tries the example
#          rule of the cradles)
#   dos:   g++-multilib (the 32-bit headers that g++ -m16 needs for the
#          terminal's .COM programs) and libunicorn-dev (the emulated
#          terminal's CPU); the tests add dosbox (a DOS that we did not
#          write, to hold our DOS runtime against). Without them the native
#          programs are still built.
M90_PACCHETTI_RUN="g++ cmake make pkg-config libncurses-dev libasound2-dev ckermit"
M90_PACCHETTI_DOS="g++-multilib libunicorn-dev"
M90_PACCHETTI_DOS_TEST="dosbox"
M90_PACCHETTI_TEST="libgtest-dev dpkg-dev lintian libbenchmark-dev tmux socat gkermit faketime libfiu-dev fiu-utils clang libclang-rt-14-dev locales procps bc python3 strace python3-xlsxwriter python3-openpyxl fusefat dosfstools clang-format iproute2 systemd udev"

# Every package of the lists, for the line that installs them all at once.
M90_PACCHETTI_TUTTI="$M90_PACCHETTI_RUN $M90_PACCHETTI_DOS $M90_PACCHETTI_DOS_TEST $M90_PACCHETTI_TEST"

# Whether this user may use sudo: a member of the group that Debian (sudo)
# or another system (admin, wheel) gives it to. Asking sudo itself would
# report a user who is not in its list to the administrator.
m90_sudoer() {
  local g
  command -v sudo >/dev/null 2>&1 || return 1
  for g in $(id -nG 2>/dev/null); do
    case $g in sudo | admin | wheel) return 0 ;; esac
  done
  return 1
}

# The line that installs $@ as printed, for a user who is not root: sudo
# for a user who may use it, else su (a minimal Debian has no sudo). The
# list is read afresh first: a new system's is stale or empty.
m90_riga_installa() {
  local comando="apt-get update && apt-get install -y --no-install-recommends $*"
  if m90_sudoer; then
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

# What is missing without the optional package $1.
m90_senza() {
  case $1 in
  g++-multilib) echo "the terminal's .COM programs (build/dos/) are not built" ;;
  libunicorn-dev) echo "the emulated terminal build/M90 is not built" ;;
  dosbox) echo "the test that holds the .COM programs' DOS runtime against DOSBox (e2e.dosbox) skips" ;;
  *) echo "what needs $1 is left out" ;;
  esac
}

# m90_installa PACKAGE... [-- OPTIONAL...]: what a command needs, and what
# it uses where it can be had (the DOS form: another architecture may have
# no such package). As root, apt-get installs what is missing; an optional
# package it cannot install is said and left out. Any other user is given
# one line that installs every missing package at once, the optional ones
# with them, so that one round as root is enough; the command stops when a
# needed one is missing, and goes on without the optional ones.
m90_installa() {
  local necessari=() facoltativi=() mancanti=() assenti=() tutti=() p
  while [ $# -gt 0 ]; do
    if [ "$1" = -- ]; then
      shift
      facoltativi=("$@")
      break
    fi
    necessari+=("$1")
    shift
  done
  mapfile -t mancanti < <(m90_mancanti ${necessari[@]+"${necessari[@]}"})
  mapfile -t assenti < <(m90_mancanti ${facoltativi[@]+"${facoltativi[@]}"})
  [ $((${#mancanti[@]} + ${#assenti[@]})) -gt 0 ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    [ ${#mancanti[@]} -eq 0 ] || m90_apt "${mancanti[@]}" || exit 1
    [ ${#assenti[@]} -gt 0 ] || return 0
    m90_apt "${assenti[@]}" 2>/dev/null && return 0
    # One that cannot be had keeps out only itself.
    for p in "${assenti[@]}"; do
      m90_apt "$p" >/dev/null 2>&1 || echo "$p cannot be installed here: $(m90_senza "$p")" >&2
    done
    return 0
  fi
  if [ ${#mancanti[@]} -gt 0 ]; then
    echo "Missing packages; install them first (as root) with: $(m90_riga_installa "${mancanti[@]}" ${assenti[@]+"${assenti[@]}"})" >&2
    # The other commands of the checkout want more: the same round can
    # install it all.
    mapfile -t tutti < <(m90_mancanti $M90_PACCHETTI_TUTTI)
    [ ${#tutti[@]} -le $((${#mancanti[@]} + ${#assenti[@]})) ] ||
      echo "For ./run.sh --dos and ./test.sh too, all at once: $(m90_riga_installa "${tutti[@]}")" >&2
    exit 1
  fi
  for p in "${assenti[@]}"; do
    echo "$p is not installed: $(m90_senza "$p")" >&2
  done
  echo "To have them: $(m90_riga_installa "${assenti[@]}")" >&2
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
