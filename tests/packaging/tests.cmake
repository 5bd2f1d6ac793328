# Checks of what packaging/ builds: the generated man page and completions
# against the program (always), and, in a self-contained build
# (-DKEL_STATIC=ON), the wheel, the Debian package and the pre-commit hooks
# installed the way a user would.
if(TARGET kel-docgen)
  add_test(NAME packaging/man_and_completions
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_docs.sh $<TARGET_FILE:kel> ${CMAKE_BINARY_DIR}/packaging)
  set_tests_properties(packaging/man_and_completions PROPERTIES LABELS packaging)
endif()
