# The man page and the shell completions, generated from the command-line
# definition and the rule catalogue by kel-docgen, and their install rules.
# Included by the top-level CMakeLists.txt after the kel target.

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
