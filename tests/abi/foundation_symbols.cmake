# Compares the dynamic symbols that libkelvo.so defines with the list of exports.
#   LIBRARY       the shared library
#   EXPECTED      one symbol per line: the C names and the Itanium name of the CKelvo member
#   CPP_PREFIXES  the C++ interface's list of demangled prefixes (may not exist)
#   NM            nm of the toolchain
# A symbol whose demangled name belongs to namespace kelvo (or is its typeinfo or vtable) must
# match a line of CPP_PREFIXES: by prefix, or exactly when the line holds a space. Without that
# file no such symbol may exist. Every other defined symbol must be in EXPECTED, and every
# expected symbol must be defined.
cmake_minimum_required(VERSION 3.25)

if(NOT NM)
  set(NM nm)
endif()
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result ERROR_VARIABLE nm_error)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}: ${nm_error}")
endif()

# "address type name", the name possibly followed by @version.
string(REPLACE "\n" ";" nm_lines "${nm_output}")
set(defined "")
foreach(line IN LISTS nm_lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ @]+)")
    list(APPEND defined "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES defined)

file(STRINGS ${EXPECTED} expected)

set(prefixes "")
set(have_prefixes OFF)
if(EXISTS ${CPP_PREFIXES})
  set(have_prefixes ON)
  file(STRINGS ${CPP_PREFIXES} prefix_lines)
  foreach(line IN LISTS prefix_lines)
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "" AND NOT line MATCHES "^#")
      list(APPEND prefixes "${line}")
    endif()
  endforeach()
endif()

# Demangle every symbol in one run of c++filt, one name per line, in order.
find_program(CXXFILT NAMES c++filt)
if(NOT CXXFILT)
  message(FATAL_ERROR "c++filt not found")
endif()
list(JOIN defined "\n" defined_text)
# In script mode the current binary directory is the test's working directory.
set(input_file ${CMAKE_CURRENT_BINARY_DIR}/foundation_symbols_in.txt)
file(WRITE ${input_file} "${defined_text}\n")
execute_process(COMMAND ${CXXFILT} INPUT_FILE ${input_file} OUTPUT_VARIABLE demangled_text
                RESULT_VARIABLE filt_result)
if(NOT filt_result EQUAL 0)
  message(FATAL_ERROR "c++filt failed")
endif()
string(REGEX REPLACE "\n$" "" demangled_text "${demangled_text}")
# Demangled names hold no semicolons here that matter, but protect them before splitting.
string(REPLACE ";" "\\;" demangled_text "${demangled_text}")
string(REPLACE "\n" ";" demangled "${demangled_text}")

set(problems "")
list(LENGTH defined count)
if(count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} defines no dynamic symbol")
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last})
  list(GET defined ${i} symbol)
  list(GET demangled ${i} name)
  if(name MATCHES "^(kelvo::|typeinfo for kelvo::|typeinfo name for kelvo::|vtable for kelvo::)")
    if(NOT have_prefixes)
      string(APPEND problems "  C++ symbol without model/exports_cpp.txt: ${name} (${symbol})\n")
      continue()
    endif()
    set(allowed OFF)
    foreach(prefix IN LISTS prefixes)
      if(prefix MATCHES " ")
        if(name STREQUAL prefix)
          set(allowed ON)
        endif()
      else()
        string(FIND "${name}" "${prefix}" at)
        if(at EQUAL 0)
          set(allowed ON)
        endif()
      endif()
    endforeach()
    if(NOT allowed)
      string(APPEND problems "  C++ symbol not in model/exports_cpp.txt: ${name} (${symbol})\n")
    endif()
  elseif(NOT symbol IN_LIST expected)
    string(APPEND problems "  exported but not in the list of exports: ${name} (${symbol})\n")
  endif()
endforeach()

foreach(symbol IN LISTS expected)
  if(NOT symbol IN_LIST defined)
    string(APPEND problems "  in the list of exports but not defined: ${symbol}\n")
  endif()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "exported symbols of ${LIBRARY} differ from the list:\n${problems}")
endif()
list(LENGTH expected expected_count)
message(STATUS "${count} exported symbols, ${expected_count} of them from the list of exports")
