corvane_add_gtest(core_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/result_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/abi_slots.c
        ${CMAKE_CURRENT_LIST_DIR}/abi_test.cpp
    LIBS corvane_core corvane_notify)
