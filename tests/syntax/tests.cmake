# Test-only tools and the conformance checks against Python's own parser.
add_executable(kel_dump_tree ${CMAKE_CURRENT_LIST_DIR}/tools/dump_tree.cpp)
target_link_libraries(kel_dump_tree PRIVATE kel_syntax Threads::Threads)

set(KEL_CONFORMANCE_DIR ${CMAKE_CURRENT_LIST_DIR}/conformance)

# Tokens against Python's tokenize module, over the standard library.
add_test(NAME conformance_tokens
         COMMAND ${KEL_CONFORMANCE_DIR}/run.sh ${KEL_CONFORMANCE_DIR}/tokens.py
                 --dumper $<TARGET_FILE:kel_dump_tree> --stdlib)
# Trees against Python's ast module, over the standard library.
add_test(NAME conformance_trees
         COMMAND ${KEL_CONFORMANCE_DIR}/run.sh ${KEL_CONFORMANCE_DIR}/compare.py
                 --dumper $<TARGET_FILE:kel_dump_tree> --stdlib)
# Accept/reject agreement on sources with one token deleted, duplicated or
# swapped.
add_test(NAME conformance_mutations
         COMMAND ${KEL_CONFORMANCE_DIR}/run.sh ${KEL_CONFORMANCE_DIR}/mutate.py
                 --dumper $<TARGET_FILE:kel_dump_tree> --stdlib)
set_tests_properties(conformance_tokens conformance_trees conformance_mutations PROPERTIES
                     LABELS conformance SKIP_RETURN_CODE 77 TIMEOUT 600)

# Small sources with the tricky corners of the grammar: every tree and token
# stream must be equal.
add_test(NAME conformance_cases_tokens
         COMMAND ${KEL_CONFORMANCE_DIR}/run.sh ${KEL_CONFORMANCE_DIR}/tokens.py
                 --dumper $<TARGET_FILE:kel_dump_tree> ${KEL_CONFORMANCE_DIR}/cases)
add_test(NAME conformance_cases_trees
         COMMAND ${KEL_CONFORMANCE_DIR}/run.sh ${KEL_CONFORMANCE_DIR}/compare.py
                 --dumper $<TARGET_FILE:kel_dump_tree> --min-match 100 ${KEL_CONFORMANCE_DIR}/cases)
set_tests_properties(conformance_cases_tokens conformance_cases_trees PROPERTIES
                     LABELS conformance SKIP_RETURN_CODE 77 TIMEOUT 120)

# Accept/reject agreement one step either side of each of Python's limits
# of nesting, and on short sources with tricky rules (format specifiers,
# \N{...} names).
add_test(NAME conformance_limits
         COMMAND ${KEL_CONFORMANCE_DIR}/run.sh ${KEL_CONFORMANCE_DIR}/limits.py
                 --dumper $<TARGET_FILE:kel_dump_tree>)
set_tests_properties(conformance_limits PROPERTIES LABELS conformance SKIP_RETURN_CODE 77 TIMEOUT 600)
