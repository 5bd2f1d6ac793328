# Hardening: hostile sources, hostile file systems, fix mode under faults,
# all against the built kel binary; and short fuzz runs when clang can
# build the libFuzzer targets of fuzz/.
file(GLOB KEL_HARDENING_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(hardening_tests ${KEL_HARDENING_SOURCES})
target_link_libraries(hardening_tests PRIVATE kel_python GTest::gtest GTest::gtest_main)
target_compile_definitions(hardening_tests PRIVATE KEL_BINARY="$<TARGET_FILE:kel>")
if(KEL_SANITIZE)
  target_compile_definitions(hardening_tests PRIVATE KEL_HARDENING_SANITIZED=1)
endif()
add_dependencies(hardening_tests kel)

# The inputs of hundreds of megabytes take minutes under the sanitizers:
# there they are left out (label hardening_big in the other builds, which
# `ctest -L hardening` selects too, the label being a pattern). They
# also run one at a time, since each needs a few GB of memory.
set(KEL_HARDENING_BIG_FILTER "Sources/HostileSource.GivesFindingsOrOneClearError/file_of_200_mb:Sources/HostileSource.GivesFindingsOrOneClearError/line_of_50_mb")
gtest_discover_tests(hardening_tests
  TEST_PREFIX "hardening/"
  TEST_FILTER "-${KEL_HARDENING_BIG_FILTER}"
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS hardening TIMEOUT 600)
if(NOT KEL_SANITIZE)
  gtest_discover_tests(hardening_tests
    TEST_PREFIX "hardening/"
    TEST_FILTER "${KEL_HARDENING_BIG_FILTER}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS hardening_big RESOURCE_LOCK kel_hardening_memory TIMEOUT 900)
endif()

# The fuzz regression inputs, replayed through the fuzz targets' own code
# compiled with the project's compiler (no clang needed).
set(KEL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR}/../../fuzz)
file(GLOB KEL_FUZZ_REGRESSION_DIRS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${KEL_FUZZ_DIR}/regressions/*)
foreach(dir ${KEL_FUZZ_REGRESSION_DIRS})
  get_filename_component(target ${dir} NAME)
  if(IS_DIRECTORY ${dir} AND EXISTS ${KEL_FUZZ_DIR}/fuzz_${target}.cpp)
    add_executable(fuzz_replay_${target} ${KEL_FUZZ_DIR}/fuzz_${target}.cpp ${KEL_FUZZ_DIR}/replay_main.cpp
                                         ${KEL_FUZZ_DIR}/tree_text.cpp)
    target_include_directories(fuzz_replay_${target} PRIVATE ${KEL_FUZZ_DIR})
    target_link_libraries(fuzz_replay_${target} PRIVATE kel_python)
    add_test(NAME hardening/fuzz_regressions/${target} COMMAND fuzz_replay_${target} ${dir})
    set_tests_properties(hardening/fuzz_regressions/${target} PROPERTIES LABELS hardening)
  endif()
endforeach()

# The seeds each fuzz target starts from (no clang needed).
add_test(NAME fuzz/seeds COMMAND bash ${KEL_FUZZ_DIR}/check_seeds.sh)
set_tests_properties(fuzz/seeds PROPERTIES LABELS "fuzz;hardening" TIMEOUT 120)

# Short, repeatable fuzz runs (a fixed seed and number of inputs, 60 s at
# most per target) when clang++ is here; the fuzz build
# is sanitized on its own, so the sanitizer build of the project skips it.
if(NOT KEL_SANITIZE)
  set(KEL_FUZZ_BUILD ${CMAKE_BINARY_DIR}/fuzz)
  set(KEL_FUZZ_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/../../scripts/fuzz.sh)
  add_test(NAME fuzz/build COMMAND bash ${KEL_FUZZ_SCRIPT} --build-only --build-dir ${KEL_FUZZ_BUILD})
  set_tests_properties(fuzz/build PROPERTIES LABELS fuzz FIXTURES_SETUP kel_fuzz_build SKIP_RETURN_CODE 77
                                             TIMEOUT 1200)
  foreach(target tokenizer parser check fix suppression glob config cli)
    add_test(NAME fuzz/${target}
             COMMAND bash ${KEL_FUZZ_SCRIPT} --no-build --runs 20000 --seconds 60 --build-dir ${KEL_FUZZ_BUILD} ${target})
    set_tests_properties(fuzz/${target} PROPERTIES LABELS fuzz FIXTURES_REQUIRED kel_fuzz_build
                                                   SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()
