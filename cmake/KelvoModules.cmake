# Modules: each folder of the library is an object library that sees only the headers of the
# modules it links. A module's headers are reached as "<folder>/<header>" through an include root
# of its own in the build tree, which holds nothing but a link to the module's folder; the source
# tree itself is on no include path, so an include of a module that is not linked fails to compile.
#
# kelvo_add_module(NAME folder SOURCES file... [LINKS module...] [FOLDER path])
#   defines the target kelvo_<folder>; LINKS names the modules (folders) whose headers it may
#   include. Every module sees the public headers of include/kelvo. A module in a subfolder
#   (FOLDER model/traffic, NAME traffic) is reached as "model/traffic/<header>" and its sources
#   are given relative to that subfolder.

add_library(kelvo_public INTERFACE)
target_include_directories(kelvo_public INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

set_property(GLOBAL PROPERTY KELVO_MODULES "")

function(kelvo_add_module)
  cmake_parse_arguments(PARSE_ARGV 0 MOD "" "NAME;FOLDER" "SOURCES;LINKS")
  set(target kelvo_${MOD_NAME})
  if(NOT MOD_FOLDER)
    set(MOD_FOLDER ${MOD_NAME})
  endif()
  list(TRANSFORM MOD_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/${MOD_FOLDER}/)
  add_library(${target} OBJECT ${MOD_SOURCES})
  set(root ${PROJECT_BINARY_DIR}/module_include/${MOD_NAME})
  get_filename_component(parent ${root}/${MOD_FOLDER} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${MOD_FOLDER} ${root}/${MOD_FOLDER} SYMBOLIC)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  list(TRANSFORM MOD_LINKS PREPEND kelvo_)
  target_link_libraries(${target} PUBLIC kelvo_public ${MOD_LINKS} PRIVATE kelvo_warnings)
  # Exported declarations are built as exports, not imports.
  target_compile_definitions(${target} PUBLIC KELVO_BUILDING)
  set_property(GLOBAL APPEND PROPERTY KELVO_MODULES ${target})
  set_property(GLOBAL APPEND PROPERTY KELVO_MODULE_SOURCES ${MOD_SOURCES})
  set_property(GLOBAL APPEND PROPERTY KELVO_MODULE_ROOTS ${root})
endfunction()
