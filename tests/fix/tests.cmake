# Fix over a whole standard library in every line-break form: a second
# `kel --fix` changes nothing. Skipped (77) where no python3 finds one.
add_test(NAME fix/second_fix_changes_nothing
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/fix_is_stable.sh $<TARGET_FILE:kel>)
set_tests_properties(fix/second_fix_changes_nothing PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 900)
