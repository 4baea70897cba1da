corvane_add_gtest(shell_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp
    LIBS corvane_shell corvane_core corvane_notify)
