# The export lists: boundary/exports.txt names the C functions and model/exports.txt the model's
# C interface (each with the byte counts of its arguments under the 32-bit Windows standard
# calling convention), model/exports_cpp.txt the C++ interface. They drive the linker's version
# script, the Windows module-definition files and the symbol check of the tests.
#
# Sets KELVO_EXPORTS_FILE, KELVO_MODEL_EXPORTS_FILE, KELVO_EXPORTED_SYMBOLS (the C names of both
# lists), KELVO_CPP_EXPORTS_FILE, KELVO_VERSION_SCRIPT and, on Windows, KELVO_DEF_FILE (Kelvo.dll)
# and KELVO_MODEL_DEF_FILE (KelvoModel.dll).

set(KELVO_EXPORTS_FILE ${PROJECT_SOURCE_DIR}/boundary/exports.txt)
set(KELVO_MODEL_EXPORTS_FILE ${PROJECT_SOURCE_DIR}/model/exports.txt)
set(kelvo_version_script "{\n  global:\n")
set(KELVO_EXPORTED_SYMBOLS "")
foreach(list_file IN ITEMS ${KELVO_EXPORTS_FILE} ${KELVO_MODEL_EXPORTS_FILE})
  file(STRINGS ${list_file} export_lines REGEX "^[^#]")
  foreach(line IN LISTS export_lines)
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
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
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

# kelvo_write_def(LIST MODULE OUTPUT): the module-definition file of a 32-bit Windows DLL from an
# export list. Each entry exports the name a 32-bit MSVC host links against and aliases it to the
# compiler's own symbol: `_MATINV@16` to the stdcall symbol MATINV@16, so a wrong byte count in
# the list leaves the alias undefined and fails the link; a member function maps its MSVC name
# to its GCC name. Written as it is (MSVC names hold @ signs) and copied only when it changed.
function(kelvo_write_def list_file module output)
  file(STRINGS ${list_file} export_lines REGEX "^[^#]")
  set(def "LIBRARY ${module}\nEXPORTS\n")
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields field_count)
    list(GET fields 1 bytes)
    if(field_count GREATER 3)
      list(GET fields 2 gcc_symbol)
      list(GET fields 3 msvc_symbol)
      string(APPEND def "  ${msvc_symbol} = ${gcc_symbol}\n")
    else()
      list(GET fields 0 name)
      string(APPEND def "  _${name}@${bytes} = ${name}@${bytes}\n")
    endif()
  endforeach()
  file(WRITE ${output}.new "${def}")
  configure_file(${output}.new ${output} COPYONLY)
endfunction()

if(WIN32)
  set(KELVO_DEF_FILE ${PROJECT_BINARY_DIR}/Kelvo.def)
  kelvo_write_def(${KELVO_EXPORTS_FILE} Kelvo.dll ${KELVO_DEF_FILE})
  set(KELVO_MODEL_DEF_FILE ${PROJECT_BINARY_DIR}/KelvoModel.def)
  kelvo_write_def(${KELVO_MODEL_EXPORTS_FILE} KelvoModel.dll ${KELVO_MODEL_DEF_FILE})
  # Without dllexport in the sources, the module-definition files alone decide the exports.
  foreach(module IN LISTS KELVO_MODULES)
    target_compile_definitions(${module} PUBLIC KELVO_DEF_FILE KELVO_MODEL_DEF_FILE)
  endforeach()
endif()
