# Installation beyond the library and its headers: the CMake package (find_package(Kelvo) gives
# the imported target Kelvo::kelvo), the pkg-config file kelvo.pc, and the Debian package that
# CPack makes of the installed tree.
include(CMakePackageConfigHelpers)

set(KELVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kelvo)
install(EXPORT KelvoTargets
  NAMESPACE Kelvo::
  FILE KelvoTargets.cmake
  DESTINATION ${KELVO_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KelvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KelvoConfig.cmake
  INSTALL_DESTINATION ${KELVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KelvoConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KelvoConfig.cmake ${PROJECT_BINARY_DIR}/KelvoConfigVersion.cmake
  DESTINATION ${KELVO_CMAKE_DIR})

# pkg-config: the prefix is found from the file's own place (pcfiledir), so the installed tree
# can be moved or installed under another prefix than the configured one.
file(RELATIVE_PATH KELVO_PC_UP "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
string(REGEX REPLACE "/$" "" KELVO_PC_UP "${KELVO_PC_UP}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KELVO_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(KELVO_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KELVO_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(KELVO_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.pc.in ${PROJECT_BINARY_DIR}/kelvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kelvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The documentation and the example beam files, where `kelvo --help` looks for them
# (PREFIX/share/doc/kelvo beside PREFIX/bin/kelvo), with the copyright file of the package.
set(KELVO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvo)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
  DESTINATION ${KELVO_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${KELVO_DOC_DIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${KELVO_DOC_DIR}/examples
  FILES_MATCHING PATTERN "*.json")

# The Python package for Debian's python3 (its dist-packages folder), with a copy of the shared
# library beside its modules, where the package looks first.
if(NOT WIN32 AND EXISTS ${PROJECT_SOURCE_DIR}/python/kelvo)
  set(KELVO_PYTHON_DIR lib/python3/dist-packages/kelvo)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/kelvo/ DESTINATION ${KELVO_PYTHON_DIR}
          FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
  install(FILES $<TARGET_FILE:kelvo> DESTINATION ${KELVO_PYTHON_DIR} RENAME libkelvo.so)
endif()

if(KELVO_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME kelvo)
  set(CPACK_PACKAGE_VENDOR "Kelvo developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvo developers <kelvo@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The dependencies are those of the binaries as built (dpkg-shlibdeps, from dpkg-dev); the
  # package declares the library it ships (a shlibs file), and dpkg runs ldconfig after it is
  # installed or removed (the postinst and postrm CPack writes for a library in /usr/lib).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # The Python package needs numpy; matplotlib only for its diagrams.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-numpy")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-matplotlib")
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
  include(CPack)
endif()
