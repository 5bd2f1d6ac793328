# The module-size rules live with the linter's library rather than a rule
# family, so their tests link it.
kel_test_suite(rules_s_tests LIBS kel_python SOURCES ${CMAKE_CURRENT_LIST_DIR}/kels/*.cpp)

# The corpus driver that the cross-checks in crosscheck/ and keld/ read:
# every finding of the rules asked for, in finding_dump.h's format.
add_executable(kel_rule_dump ${CMAKE_CURRENT_LIST_DIR}/crosscheck/rule_dump.cpp)
target_include_directories(kel_rule_dump PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(kel_rule_dump PRIVATE kel_python)
