# What is installed beside the kel binary and how it is packaged:
# - the man page and the shell completions, generated from the command-line
#   definition and the rule catalogue by kel-docgen;
# - the copyright and changelog of the Debian package;
# - CPack: `cpack -G DEB` gives kel_VERSION_ARCH.deb, `cpack -G TGZ` a
#   tarball of the same tree (both from any build; the self-contained one,
#   -DKEL_STATIC=ON, depends on nothing but the C library).
# Included by the top-level CMakeLists.txt after the kel target.

set(KEL_PACKAGE_CONTACT "kel developers <kel@example.org>" CACHE STRING "Maintainer of the Debian package")

set(KEL_GENERATED_DOCS_DIR ${CMAKE_BINARY_DIR}/packaging)
set(KEL_GENERATED_DOCS
  ${KEL_GENERATED_DOCS_DIR}/kel.1
  ${KEL_GENERATED_DOCS_DIR}/kel.bash
  ${KEL_GENERATED_DOCS_DIR}/_kel
  ${KEL_GENERATED_DOCS_DIR}/kel.fish)
set(KEL_DOCGEN_TEMPLATES
  ${CMAKE_CURRENT_LIST_DIR}/man/kel.1.in
  ${CMAKE_CURRENT_LIST_DIR}/completions/kel.bash.in
  ${CMAKE_CURRENT_LIST_DIR}/completions/_kel.in
  ${CMAKE_CURRENT_LIST_DIR}/completions/kel.fish.in)

# zsh searches vendor-completions under /usr and site-functions elsewhere.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(KEL_ZSH_COMPLETION_DIR share/zsh/vendor-completions CACHE STRING "Where _kel is installed, below the prefix")
else()
  set(KEL_ZSH_COMPLETION_DIR share/zsh/site-functions CACHE STRING "Where _kel is installed, below the prefix")
endif()

# Copyright and changelog. The binary has CLI11 compiled in, and in a
# self-contained build the other libraries and the C++ runtime too.
set(KEL_EMBEDDED_PACKAGES libcli11-dev)
if(KEL_STATIC)
  string(REGEX MATCH "^[0-9]+" KEL_GCC_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
  list(APPEND KEL_EMBEDDED_PACKAGES libicu-dev libre2-dev libfmt-dev libtomlplusplus-dev libstdc++-${KEL_GCC_MAJOR}-dev)
endif()
file(MAKE_DIRECTORY ${KEL_GENERATED_DOCS_DIR}/doc)
add_custom_command(
  OUTPUT ${KEL_GENERATED_DOCS_DIR}/doc/copyright ${KEL_GENERATED_DOCS_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT_DIR=${KEL_GENERATED_DOCS_DIR}/doc
          "-DMAINTAINER=${KEL_PACKAGE_CONTACT}" "-DEMBEDDED=${KEL_EMBEDDED_PACKAGES}"
          -P ${CMAKE_CURRENT_LIST_DIR}/debian/documents.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in
          ${CMAKE_CURRENT_LIST_DIR}/debian/documents.cmake
  VERBATIM)
add_custom_target(kel_package_documents ALL
  DEPENDS ${KEL_GENERATED_DOCS_DIR}/doc/copyright ${KEL_GENERATED_DOCS_DIR}/doc/changelog.gz)
install(FILES ${KEL_GENERATED_DOCS_DIR}/doc/copyright ${KEL_GENERATED_DOCS_DIR}/doc/changelog.gz
        DESTINATION share/doc/kel)

set(CPACK_PACKAGE_NAME kel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KEL_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "opinionated, agent-first Python linter")
set(CPACK_PACKAGE_DESCRIPTION "kel parses every Python source once with its own tokenizer and parser,
runs a fixed catalogue of 21 rules and prints one report grouped by rule
and case, with a fix hint per group and the source line under every
finding, so that a person or a coding agent can act on it without opening
any documentation.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_FILE_NAME "kel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake)
set(CPACK_GENERATOR DEB TGZ)
include(CPack)

# The generator runs on the build machine; a cross build without an
# emulator to run it leaves the pages out.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "Cross-compiling without an emulator: the man page and completions are not generated")
  return()
endif()

add_executable(kel-docgen ${CMAKE_CURRENT_LIST_DIR}/docgen/docgen.cpp)
target_link_libraries(kel-docgen PRIVATE kel_python)

file(MAKE_DIRECTORY ${KEL_GENERATED_DOCS_DIR})
add_custom_command(
  OUTPUT ${KEL_GENERATED_DOCS}
  COMMAND kel-docgen ${KEL_GENERATED_DOCS_DIR} ${KEL_DOCGEN_TEMPLATES}
  DEPENDS kel-docgen ${KEL_DOCGEN_TEMPLATES}
  COMMENT "Generating the man page and the shell completions"
  VERBATIM)
# gzip -n: no name or time stamp, so the same input gives the same bytes.
add_custom_command(
  OUTPUT ${KEL_GENERATED_DOCS_DIR}/kel.1.gz
  COMMAND gzip -9 -n -f -k ${KEL_GENERATED_DOCS_DIR}/kel.1
  DEPENDS ${KEL_GENERATED_DOCS_DIR}/kel.1
  VERBATIM)
add_custom_target(kel_docs ALL DEPENDS ${KEL_GENERATED_DOCS} ${KEL_GENERATED_DOCS_DIR}/kel.1.gz)

install(FILES ${KEL_GENERATED_DOCS_DIR}/kel.1.gz DESTINATION share/man/man1)
install(FILES ${KEL_GENERATED_DOCS_DIR}/kel.bash DESTINATION share/bash-completion/completions RENAME kel)
install(FILES ${KEL_GENERATED_DOCS_DIR}/_kel DESTINATION ${KEL_ZSH_COMPLETION_DIR})
install(FILES ${KEL_GENERATED_DOCS_DIR}/kel.fish DESTINATION share/fish/vendor_completions.d)
