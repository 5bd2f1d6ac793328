# Checks of what packaging/ builds: the generated man page and completions
# against the program, the pre-commit hooks, and in a self-contained build
# (-DKEL_STATIC=ON, as `make test-packaging` configures it) the Debian
# package and the wheel that `make deb` and `make wheel` put in KEL_DIST_DIR,
# each installed the way a user would.
set(KEL_DIST_DIR ${CMAKE_SOURCE_DIR}/dist CACHE PATH "Where make dist, deb and wheel put what they build")

if(TARGET kel-docgen)
  add_test(NAME packaging/man_and_completions
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_docs.sh $<TARGET_FILE:kel> ${CMAKE_BINARY_DIR}/packaging)
  set_tests_properties(packaging/man_and_completions PROPERTIES LABELS packaging)
endif()

add_test(NAME packaging/pre_commit_hooks
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_pre_commit.sh $<TARGET_FILE:kel>
                 ${CMAKE_SOURCE_DIR}/.pre-commit-hooks.yaml ${CMAKE_BINARY_DIR}/pre-commit)
set_tests_properties(packaging/pre_commit_hooks PROPERTIES LABELS packaging SKIP_RETURN_CODE 77 TIMEOUT 120)

if(KEL_STATIC)
  add_test(NAME packaging/deb
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_deb.sh ${KEL_DIST_DIR} $<TARGET_FILE:kel> ${CMAKE_SOURCE_DIR}/examples)
  add_test(NAME packaging/wheel
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_wheel.sh ${KEL_DIST_DIR} $<TARGET_FILE:kel> ${CMAKE_SOURCE_DIR}/examples)
  set_tests_properties(packaging/deb packaging/wheel PROPERTIES LABELS packaging SKIP_RETURN_CODE 77 TIMEOUT 300)
  # Only libc (and its loader; libm is part of glibc) may be left to find
  # at run time.
  add_test(NAME packaging/self_contained
           COMMAND sh -c "! ldd \"$1\" | grep -vE '^\\s*(linux-vdso\\.so|/lib64/ld-linux|/lib/ld-linux|lib(c|m)\\.so\\.6 )'"
                   _ $<TARGET_FILE:kel>)
  set_tests_properties(packaging/self_contained PROPERTIES LABELS packaging)
endif()
