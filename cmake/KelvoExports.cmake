# The export lists: boundary/exports.txt names the C functions (with their byte counts under the
# 32-bit Windows standard calling convention) and model/exports_cpp.txt the C++ interface. They
# drive the linker's version script, the Windows module-definition file and the symbol check of
# the tests.
#
# Sets KELVO_EXPORTS_FILE, KELVO_EXPORTED_SYMBOLS, KELVO_CPP_EXPORTS_FILE, KELVO_VERSION_SCRIPT and,
# on Windows, KELVO_DEF_FILE.

# One list of exports drives the linker's version script (and the symbol check of the tests).
set(KELVO_EXPORTS_FILE ${PROJECT_SOURCE_DIR}/boundary/exports.txt)
file(STRINGS ${KELVO_EXPORTS_FILE} kelvo_export_lines REGEX "^[^#]")
set(kelvo_version_script "{\n  global:\n")
set(KELVO_EXPORTED_SYMBOLS "")
foreach(line IN LISTS kelvo_export_lines)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(LENGTH fields field_count)
  if(field_count GREATER 2)
    list(GET fields 2 symbol)
  else()
    list(GET fields 0 symbol)
  endif()
  string(APPEND kelvo_version_script "    ${symbol};\n")
  list(APPEND KELVO_EXPORTED_SYMBOLS ${symbol})
endforeach()
# The C++ interface: every symbol whose demangled name starts with a prefix of model/exports_cpp.txt
# (a prefix with a space is a whole name, matched exactly).
set(KELVO_CPP_EXPORTS_FILE ${PROJECT_SOURCE_DIR}/model/exports_cpp.txt)
if(NOT WIN32)
  file(STRINGS ${KELVO_CPP_EXPORTS_FILE} kelvo_cpp_export_lines REGEX "^[^#]")
  string(APPEND kelvo_version_script "    extern \"C++\" {\n")
  foreach(prefix IN LISTS kelvo_cpp_export_lines)
    if(prefix MATCHES " ")
      string(APPEND kelvo_version_script "      \"${prefix}\";\n")
    else()
      string(APPEND kelvo_version_script "      ${prefix}*;\n")
    endif()
  endforeach()
  string(APPEND kelvo_version_script "    };\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVO_CPP_EXPORTS_FILE})
endif()
string(APPEND kelvo_version_script "  local: *;\n};\n")
set(KELVO_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/kelvo.map)
file(CONFIGURE OUTPUT ${KELVO_VERSION_SCRIPT} CONTENT "${kelvo_version_script}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KELVO_EXPORTS_FILE})

if(WIN32)
  # The same list drives the module-definition file of Kelvo.dll. Each entry exports the name a
  # 32-bit MSVC host links against and aliases it to the compiler's own symbol: `_MATINV@16` to
  # the stdcall symbol MATINV@16, so a wrong byte count in the list leaves the alias undefined
  # and fails the link; a member function maps its MSVC name to its GCC name.
  set(kelvo_def "LIBRARY Kelvo.dll\nEXPORTS\n")
  foreach(line IN LISTS kelvo_export_lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields field_count)
    list(GET fields 1 bytes)
    if(field_count GREATER 3)
      list(GET fields 2 gcc_symbol)
      list(GET fields 3 msvc_symbol)
      string(APPEND kelvo_def "  ${msvc_symbol} = ${gcc_symbol}\n")
    else()
      list(GET fields 0 name)
      string(APPEND kelvo_def "  _${name}@${bytes} = ${name}@${bytes}\n")
    endif()
  endforeach()
  # Written as it is (MSVC names hold @ signs) and copied only when it changed.
  set(KELVO_DEF_FILE ${PROJECT_BINARY_DIR}/Kelvo.def)
  file(WRITE ${PROJECT_BINARY_DIR}/Kelvo.def.new "${kelvo_def}")
  configure_file(${PROJECT_BINARY_DIR}/Kelvo.def.new ${KELVO_DEF_FILE} COPYONLY)
  # Without dllexport in the sources, the module-definition file alone decides the exports.
  foreach(module IN LISTS KELVO_MODULES)
    target_compile_definitions(${module} PUBLIC KELVO_DEF_FILE)
  endforeach()
endif()

