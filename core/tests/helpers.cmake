# The small shared helpers: scoped resources, the trace, the registry readers,
# the list walks.
corvane_add_gtest(core_helper_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/scoped_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/trace_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/registry_read_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/node_list_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/pointer_messages_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/message_loop_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/work_area_change_test.cpp
    LIBS corvane_core ole32 gdi32 advapi32)
