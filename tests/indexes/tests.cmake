# The indexes that one check shares among its rules (line index, walk
# index) and the line counting of the size rules.
kel_test_suite(indexes_tests LIBS kel_python SOURCES ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
