# The terminal's own programs: 16-bit real-mode DOS .COM files, built by
# Debian's g++ (-m16, with g++-multilib for the headers) and linked flat at
# 0100h by binutils. They are built apart from the project's global options:
# its hardening would add %gs stack canaries and a GOT, which a .COM cannot
# have. Arguments go in registers and no frame pointer is kept: on the
# emulated terminal every store to memory, a pushed argument or a spilled
# value as much as the program's own, is dear. Nothing here is linked
# against code built otherwise (no libgcc, no C library).
get_filename_component(M90_DOS_RADICE ${CMAKE_CURRENT_LIST_DIR}/../DOS ABSOLUTE)
set(M90_DOS_OPZIONI -m16 -march=i386 -Wa,-march=i386 -mregparm=3 -fomit-frame-pointer -ffreestanding -fno-exceptions -fno-rtti -Os
  -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics
  -ffunction-sections -fdata-sections -fno-builtin-printf -fno-tree-loop-distribute-patterns
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
set(M90_DOS_LD ${M90_DOS_RADICE}/com.ld)
# The runtime of the terminal's programs: the host's five seams over its
# BIOS and DOS services, and the few C library calls.
file(GLOB M90_DOS_RUNTIME CONFIGURE_DEPENDS ${M90_DOS_RADICE}/*.cpp)
set(M90_DOS_CARTELLA ${CMAKE_BINARY_DIR}/dos)

# M90_DOS: AUTO builds the terminal's DOS form where this compiler can and
# says why when it cannot; ON makes that a failure of the configuration
# (./run.sh --dos, and ./test.sh where the DOS packages are installed); OFF
# leaves the .COM programs out.
set(M90_DOS AUTO CACHE STRING "The terminal's DOS form (.COM programs, build/M90): AUTO where it can be built, ON or fail, OFF never")
set_property(CACHE M90_DOS PROPERTY STRINGS AUTO ON OFF)
if(NOT M90_DOS MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "M90_DOS=${M90_DOS}: AUTO, ON or OFF")
endif()
# What cannot be built is said as a notice, or, with M90_DOS=ON, as the
# error that ends the configuration.
function(m90_dos_mancante testo)
  if(M90_DOS STREQUAL ON)
    message(FATAL_ERROR "${testo}")
  endif()
  message(NOTICE "${testo}")
endfunction()

# Whether this compiler can: -m16 needs the 32-bit headers (g++-multilib).
# A success is kept; a failure is checked again at every configuration, as
# the packages may have come since this folder was first configured.
enable_language(ASM)
find_program(M90_LD NAMES ld)
if(M90_DOS STREQUAL OFF)
  set(M90_DOS_POSSIBILE FALSE)
elseif(NOT M90_DOS_POSSIBILE)
  set(cartella ${CMAKE_BINARY_DIR}/CMakeFiles/m90_dos)
  file(WRITE ${cartella}/prova.cpp
    "#include <cstdint>\n#include <cstring>\n#include <ctime>\nint main() { return int(sizeof(uint16_t)); }\n")
  try_compile(possibile ${cartella}/costruzione ${cartella}/prova.cpp
    COMPILE_DEFINITIONS -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pie -fno-stack-protector
    LINK_OPTIONS -m16 -nostdlib -r
    OUTPUT_VARIABLE uscita)
  set(M90_DOS_POSSIBILE ${possibile} CACHE INTERNAL "g++ builds 16-bit code here")
  if(NOT possibile)
    # The compiler's own words: its first error, or the last of its lines.
    string(REGEX MATCH "[^\n]*(error|Error)[^\n]*" causa "${uscita}")
    if(NOT causa)
      string(REGEX MATCH "[^\n]+\n*$" causa "${uscita}")
    endif()
    string(STRIP "${causa}" causa)
    m90_dos_mancante("g++ cannot build 16-bit code here (Debian package g++-multilib): the terminal's .COM programs are left out. The compiler said: ${causa}")
  endif()
endif()
if(M90_DOS_POSSIBILE AND NOT M90_LD)
  m90_dos_mancante("no linker ld (Debian package binutils): the terminal's .COM programs are left out")
endif()

# m90_com(NAME SORGENTI file... [DEFINIZIONI d...] [INCLUDE dir...])
# builds ${M90_DOS_CARTELLA}/NAME.COM from the sources, the start code and
# whatever else the sources list (the runtime's objects among them).
function(m90_com nome)
  cmake_parse_arguments(C "" "" "SORGENTI;DEFINIZIONI;INCLUDE" ${ARGN})
  add_library(${nome}_dos OBJECT ${M90_DOS_RADICE}/Avvio.S ${C_SORGENTI})
  # The directory's options (hardening, sanitizers) are not the terminal's.
  set_target_properties(${nome}_dos PROPERTIES COMPILE_OPTIONS "" POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${nome}_dos PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${M90_DOS_OPZIONI}>" "$<$<COMPILE_LANGUAGE:ASM>:-m16;-Wa,-march=i386>")
  # The project's warnings are the same here, errors in its checked build.
  if(M90_WERROR)
    target_compile_options(${nome}_dos PRIVATE -Werror)
  endif()
  # The program's own name, for the start code's one line.
  target_compile_definitions(${nome}_dos PRIVATE M90_DOS M90_NOME_COM="${nome}" ${C_DEFINIZIONI})
  target_include_directories(${nome}_dos PRIVATE ${C_INCLUDE})
  set(com ${M90_DOS_CARTELLA}/${nome}.COM)
  add_custom_command(OUTPUT ${com}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${M90_DOS_CARTELLA}
    COMMAND ${M90_LD} -m elf_i386 -nostdlib --gc-sections -T ${M90_DOS_LD} -Map=${M90_DOS_CARTELLA}/${nome}.map -o ${com} "$<TARGET_OBJECTS:${nome}_dos>"
    DEPENDS ${nome}_dos ${M90_DOS_LD} "$<TARGET_OBJECTS:${nome}_dos>"
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${nome}.COM")
  add_custom_target(${nome}_com ALL DEPENDS ${com})
endfunction()
