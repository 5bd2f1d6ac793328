# Benchmark tools, built with -DKEL_BUILD_BENCH=ON.
# kel_stages: time per stage (read, tokenize, parse, each rule, report) of a
# lint run over a corpus, in one process.
add_executable(kel_stages ${CMAKE_CURRENT_SOURCE_DIR}/bench/stages.cpp)
target_link_libraries(kel_stages PRIVATE kel_python)
