# Benchmark tools, built with -DKEL_BUILD_BENCH=ON.
# kel_stages: time per stage (read, tokenize, parse, each rule, report) of a
# lint run over a corpus, in one process.
add_executable(kel_stages ${CMAKE_CURRENT_SOURCE_DIR}/bench/stages.cpp)
target_link_libraries(kel_stages PRIVATE kel_python)
# kel_json_parse: nlohmann-json against simdjson on a large didChange, the
# measurement behind the servers' choice of JSON library; built when
# simdjson (libsimdjson-dev) is installed, which kel itself never needs.
find_package(simdjson QUIET)
if(simdjson_FOUND)
  add_executable(kel_json_parse ${CMAKE_CURRENT_SOURCE_DIR}/bench/json_parse.cpp)
  target_link_libraries(kel_json_parse PRIVATE nlohmann_json::nlohmann_json simdjson::simdjson)
endif()
