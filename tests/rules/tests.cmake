# The module-size rules live with the linter's library rather than a rule
# family, so their tests link it.
kel_test_suite(rules_s_tests LIBS kel_python SOURCES ${CMAKE_CURRENT_LIST_DIR}/kels/*.cpp)
