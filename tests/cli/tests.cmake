# End-to-end cases: one ctest test per folder under tests/cli/cases, each run
# against the built kel binary by run_case.sh.
file(GLOB KEL_CLI_CASES LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cases/*)
foreach(case_dir ${KEL_CLI_CASES})
  if(IS_DIRECTORY ${case_dir})
    get_filename_component(case_name ${case_dir} NAME)
    add_test(NAME cli/${case_name}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/run_case.sh $<TARGET_FILE:kel> ${case_dir})
    set_tests_properties(cli/${case_name} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77
                         ENVIRONMENT KEL_VERSION=${PROJECT_VERSION})
  endif()
endforeach()

add_test(NAME cli/stdout_failures COMMAND ${CMAKE_CURRENT_LIST_DIR}/stdout_failures.sh $<TARGET_FILE:kel>)
set_tests_properties(cli/stdout_failures PROPERTIES LABELS e2e SKIP_RETURN_CODE 77)

add_test(NAME cli/examples_fire_every_rule
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_examples.sh $<TARGET_FILE:kel> ${CMAKE_CURRENT_LIST_DIR}/../../examples)
set_tests_properties(cli/examples_fire_every_rule PROPERTIES LABELS e2e)

# The output formats and the fix preview, checked with the tools that read
# them: on the fixture where every rule fires, and on the standard library
# of the python3 on PATH (skipped without one).
set(KEL_FORMATS_CHECKS ${CMAKE_CURRENT_LIST_DIR}/formats_checks.sh)
set(KEL_EVERY_RULE ${CMAKE_CURRENT_LIST_DIR}/fixtures/every_rule)
foreach(check xml stdin json-report diff tty)
  add_test(NAME cli/formats/${check} COMMAND ${KEL_FORMATS_CHECKS} ${check} $<TARGET_FILE:kel> ${KEL_EVERY_RULE})
  set_tests_properties(cli/formats/${check} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77)
endforeach()
foreach(check xml json-report diff stdin)
  add_test(NAME cli/formats/${check}_stdlib
           COMMAND ${KEL_FORMATS_CHECKS} ${check} $<TARGET_FILE:kel> --stdlib --select ALL)
  set_tests_properties(cli/formats/${check}_stdlib PROPERTIES LABELS conformance SKIP_RETURN_CODE 77 TIMEOUT 600)
endforeach()
add_test(NAME cli/formats/sarif_validates
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tools/sarif_validate.sh $<TARGET_FILE:kel> ${KEL_EVERY_RULE})
set_tests_properties(cli/formats/sarif_validates PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
