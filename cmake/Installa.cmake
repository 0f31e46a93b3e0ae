# Install layout and the Debian package.
#   bin/MORVIKB, bin/MORVIK, bin/preleva-letture
#   share/m90/LOGO2.MAT
#   share/man/man1/MORVIKB.1.gz, MORVIK.1.gz, preleva-letture.1.gz
#   share/doc/m90-morvi/README.md, copyright, changelog.gz, and docs/ (the
#   pages the README links to, where its links find them)
#   lib/systemd/system/preleva-letture@.service, the cradle service, and
#   lib/systemd/user/preleva-letture-tcp@.service, a terminal on TCP (never
#   enabled by the install); lib/sysusers.d/m90-morvi.conf, the cradle
#   service's user; share/doc/m90-morvi/examples/, the udev rule and a
#   cradle's settings, which the office writes as its own
include(GNUInstallDirs)

set(M90_PACCHETTO m90-morvi)
set(VERSIONE ${PROJECT_VERSION})

# Who answers for the package: its Maintainer field and the changelog's
# signature. Debian wants a name and a mail address that can be reached.
set(M90_MANUTENTORE "M90 Team <m90@example.org>" CACHE STRING
  "Maintainer of the Debian package: \"Name <address@domain.tld>\"")
if(NOT M90_MANUTENTORE MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$")
  message(FATAL_ERROR "M90_MANUTENTORE must be \"Name <address@domain.tld>\"; \"${M90_MANUTENTORE}\" is not")
endif()

# The changelog records each version: its newest entry must be the
# project's version, so a new version needs its entry first.
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/changelog.in m90_voce LIMIT_COUNT 1)
string(REPLACE "." "\\." m90_versione_re "${PROJECT_VERSION}")
if(NOT m90_voce MATCHES "^${M90_PACCHETTO} \\(${m90_versione_re}\\) ")
  message(FATAL_ERROR "cmake/changelog.in: the newest entry (${m90_voce}) is not version ${PROJECT_VERSION} of project(): add an entry for it")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)

# Manual pages and the changelog are installed compressed, as Debian wants
# them: gzip -9n, no name or time stamp inside, so that the same page makes
# the same bytes.
find_program(M90_GZIP gzip REQUIRED)

# The manual pages name the folder of the shipped logo, which is known only
# when installing (cmake --install --prefix, or the package's /usr): the
# build fills in everything else, the install step the folder, writing the
# page straight to its place (not into the build folder, which an install
# run as root would leave with files of root's).
function(m90_percorso_installato variabile relativo)
  if(IS_ABSOLUTE "${relativo}")
    set(${variabile} "${relativo}" PARENT_SCOPE)
  else()
    set(${variabile} "\${CMAKE_INSTALL_PREFIX}/${relativo}" PARENT_SCOPE)
  endif()
endfunction()
m90_percorso_installato(M90_LOGODIR_INSTALLATA "${CMAKE_INSTALL_DATADIR}/m90")
m90_percorso_installato(M90_MAN1_INSTALLATA "${CMAKE_INSTALL_MANDIR}/man1")

# One installed file, written at install time from MODELLO (through
# configure_file with LOGODIR set, or copied) as CARTELLA/NOME, then
# compressed to NOME.gz. CARTELLA is already absolute, ${CMAKE_INSTALL_PREFIX}
# left to the install step.
function(m90_installa_compresso modello cartella nome modo)
  install(CODE "
    set(LOGODIR \"${M90_LOGODIR_INSTALLATA}\")
    set(file \"\$ENV{DESTDIR}${cartella}/${nome}\")
    message(STATUS \"Installing: \${file}.gz\")
    configure_file(\"${modello}\" \"\${file}\" ${modo}
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    execute_process(COMMAND \"${M90_GZIP}\" -9nf \"\${file}\" RESULT_VARIABLE esito)
    if(NOT esito EQUAL 0)
      message(FATAL_ERROR \"gzip \${file}: failed\")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${file}.gz\")")
endfunction()
m90_percorso_installato(M90_DOC_INSTALLATA "${CMAKE_INSTALL_DATADIR}/doc/${M90_PACCHETTO}")

foreach(nome MORVIKB MORVIK)
  if(TARGET ${nome})
    install(TARGETS ${nome} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  if(nome STREQUAL MORVIKB)
    set(RECORD "Each reading is a record of exactly 14 characters: a shorter code is filled with spaces, a longer one is cut.")
  else()
    set(RECORD "Each reading is a record holding the code at its own length.")
  endif()
  set(PROGRAMMA ${nome})
  set(LOGODIR "@LOGODIR@")
  configure_file(${CMAKE_SOURCE_DIR}/man/programma.1.in ${CMAKE_BINARY_DIR}/man/${nome}.1.in @ONLY)
  m90_installa_compresso(${CMAKE_BINARY_DIR}/man/${nome}.1.in "${M90_MAN1_INSTALLATA}" ${nome}.1 @ONLY)
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/man/preleva-letture.1.in ${CMAKE_BINARY_DIR}/man/preleva-letture.1 @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/preleva-letture DESTINATION ${CMAKE_INSTALL_BINDIR})
m90_installa_compresso(${CMAKE_BINARY_DIR}/man/preleva-letture.1 "${M90_MAN1_INSTALLATA}" preleva-letture.1 COPYONLY)
if(TARGET logo)
  install(FILES ${CMAKE_BINARY_DIR}/LOGO2.MAT DESTINATION ${CMAKE_INSTALL_DATADIR}/m90)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${M90_PACCHETTO})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${M90_PACCHETTO}
  FILES_MATCHING PATTERN "*.md")
m90_installa_compresso(${CMAKE_BINARY_DIR}/doc/changelog "${M90_DOC_INSTALLATA}" changelog COPYONLY)

# The units name /usr/bin/preleva-letture, where the package puts it; an
# install under another prefix names its own.
m90_percorso_installato(M90_BIN_INSTALLATA "${CMAKE_INSTALL_BINDIR}")
foreach(unita system/preleva-letture@.service user/preleva-letture-tcp@.service)
  get_filename_component(nome ${unita} NAME)
  install(CODE "
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/${unita}\")
    message(STATUS \"Installing: \${file}\")
    file(READ \"${CMAKE_SOURCE_DIR}/pc/systemd/${nome}\" testo)
    string(REPLACE \"ExecStart=/usr/bin/preleva-letture \" \"ExecStart=${M90_BIN_INSTALLATA}/preleva-letture \" testo \"\${testo}\")
    file(WRITE \"\${file}\" \"\${testo}\")
    file(CHMOD \"\${file}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${file}\")")
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/pc/systemd/m90-morvi.sysusers
  DESTINATION lib/sysusers.d RENAME m90-morvi.conf)
install(FILES ${CMAKE_SOURCE_DIR}/pc/systemd/70-preleva-letture.rules ${CMAKE_SOURCE_DIR}/pc/systemd/banco1.conf
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${M90_PACCHETTO}/examples)

# cpack -G DEB, from the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${M90_PACCHETTO})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${M90_MANUTENTORE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${M90_MANUTENTORE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "barcode data collection of the M90 handheld terminal, on a PC")
set(CPACK_PACKAGE_DESCRIPTION
  "MORVIKB and MORVIK collect scanned or typed barcodes into LETTURE.TXT,
hand the file to the office PC by Kermit and keep four backup generations
of it. The terminal's 8 x 20 screen is shown in a text terminal; the
scanner is a FIFO, a pty or a serial line. preleva-letture fetches the
readings at the office PC.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The debugging symbols stay in the build folder.
set(CPACK_STRIP_FILES ON)
# The libraries come from what the programs are linked with; the Kermit
# server and the office script need C-Kermit; the script's --serve on TCP
# asks iproute2's ss whether the terminal listens. The script's bash is
# Essential in Debian: every machine has it, and Debian wants no unversioned
# dependency on such a package.
find_program(M90_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(M90_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ckermit, iproute2")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6, ckermit, iproute2")
endif()
# The office script's --xlsx writes its workbook with xlsxwriter: wanted at
# every office, though the fetch and the CSV do without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-xlsxwriter")
# The cradle service's user, made on installing (cmake/postinst).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/postinst ${CMAKE_SOURCE_DIR}/cmake/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
