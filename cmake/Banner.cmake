# Menu line 1: whose terminal this is, set when building.
#
# The page is 20 columns wide and the line is printed without a line end, so
# the line must be 20 characters: a shorter banner is filled with blanks on
# the right (which also gives back the trailing blanks that CMake drops from
# any -D value), a longer one is refused. The program's text is code page
# 437: the banner is taken as UTF-8, converted, counted in CP437 characters,
# and handed to Variante.h as a C string literal (M90_BANNER_C) in which every
# byte outside printable ASCII is a \x.. escape.
set(M90_BANNER "   Raccolta  dati   " CACHE STRING
  "Owner banner, menu line 1: up to 20 characters (UTF-8, code page 437 only), filled with blanks on the right")

find_program(M90_ICONV iconv)
if(NOT M90_ICONV)
  message(FATAL_ERROR "M90_BANNER: iconv (Debian package libc-bin) is needed to convert the banner to code page 437")
endif()
set(m90_banner_dir ${CMAKE_BINARY_DIR}/banner)
file(WRITE ${m90_banner_dir}/utf8 "${M90_BANNER}")
execute_process(COMMAND ${M90_ICONV} -f UTF-8 -t CP437 ${m90_banner_dir}/utf8
  OUTPUT_FILE ${m90_banner_dir}/cp437 ERROR_QUIET RESULT_VARIABLE m90_esito)
if(NOT m90_esito EQUAL 0)
  # iconv says the same for both causes; tell them apart.
  execute_process(COMMAND ${M90_ICONV} -f UTF-8 -t UTF-32 ${m90_banner_dir}/utf8
    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE m90_esito)
  if(m90_esito EQUAL 0)
    message(FATAL_ERROR "M90_BANNER: \"${M90_BANNER}\" holds a character that code page 437 lacks (the terminal's screen shows only those)")
  else()
    message(FATAL_ERROR "M90_BANNER: \"${M90_BANNER}\" is not UTF-8 text")
  endif()
endif()

file(READ ${m90_banner_dir}/cp437 m90_hex HEX)
string(LENGTH "${m90_hex}" m90_n)
math(EXPR m90_lunghezza "${m90_n} / 2")
if(m90_lunghezza GREATER 20)
  message(FATAL_ERROR "M90_BANNER must be at most 20 characters (it fills menu line 1); \"${M90_BANNER}\" has ${m90_lunghezza}")
endif()
while(m90_lunghezza LESS 20)
  string(APPEND m90_hex "20")
  math(EXPR m90_lunghezza "${m90_lunghezza} + 1")
endwhile()

# A C hex escape takes every hex digit that follows it: a digit right after
# one starts a new literal ("\x85" "b"), which the compiler joins.
set(M90_BANNER_C "\"")
set(m90_dopo_escape FALSE)
string(REGEX MATCHALL ".." m90_byte "${m90_hex}")
foreach(b ${m90_byte})
  math(EXPR v "0x${b}")
  if(v LESS 32 OR v GREATER 126)
    string(APPEND M90_BANNER_C "\\x${b}")
    set(m90_dopo_escape TRUE)
  else()
    string(ASCII ${v} c)
    if(m90_dopo_escape AND c MATCHES "[0-9A-Fa-f]")
      string(APPEND M90_BANNER_C "\" \"")
    endif()
    if(c STREQUAL "\"" OR c STREQUAL "\\" OR c STREQUAL "?")
      string(APPEND M90_BANNER_C "\\")
    endif()
    string(APPEND M90_BANNER_C "${c}")
    set(m90_dopo_escape FALSE)
  endif()
endforeach()
string(APPEND M90_BANNER_C "\"")
