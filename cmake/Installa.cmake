# Install layout and the Debian package.
#   bin/MORVIKB, bin/MORVIK, bin/preleva-letture
#   share/m90/LOGO2.MAT
#   share/man/man1/MORVIKB.1, MORVIK.1, preleva-letture.1
#   share/doc/m90-morvi/README.md
include(GNUInstallDirs)

set(M90_PACCHETTO m90-morvi)
set(VERSIONE ${PROJECT_VERSION})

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
  install(CODE "
    set(LOGODIR \"${M90_LOGODIR_INSTALLATA}\")
    set(pagina \"\$ENV{DESTDIR}${M90_MAN1_INSTALLATA}/${nome}.1\")
    message(STATUS \"Installing: \${pagina}\")
    configure_file(\"${CMAKE_BINARY_DIR}/man/${nome}.1.in\" \"\${pagina}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pagina}\")")
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/man/preleva-letture.1.in ${CMAKE_BINARY_DIR}/man/preleva-letture.1 @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/preleva-letture DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/man/preleva-letture.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET logo)
  install(FILES ${CMAKE_BINARY_DIR}/LOGO2.MAT DESTINATION ${CMAKE_INSTALL_DATADIR}/m90)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${M90_PACCHETTO})

# cpack -G DEB, from the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${M90_PACCHETTO})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "M90 data collection <m90@localhost>")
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
# server and the office script need C-Kermit, the script bash.
find_program(M90_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(M90_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ckermit, bash")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6, ckermit, bash")
endif()
include(CPack)
