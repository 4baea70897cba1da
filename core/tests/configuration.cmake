# The configuration check and its defaults.
corvane_add_gtest(configuration_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/configuration_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/configuration_calls.cpp
    LIBS corvane_core advapi32)
