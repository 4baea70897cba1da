# The configuration check and its defaults.
corvane_add_gtest(configuration_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/configuration_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/configuration_probe_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/configuration_calls.cpp
    LIBS corvane_shell corvane_core advapi32)

# Companion libraries for the probe, in folders of their own below bin/probe
# so that no program of bin/ finds them beside itself.
set(probe_dir ${CMAKE_BINARY_DIR}/bin/probe)
foreach(library lsapi TeskWharf)
    add_library(probe_${library} SHARED ${CMAKE_CURRENT_LIST_DIR}/configuration_probe_library.cpp)
    target_compile_definitions(probe_${library} PRIVATE PROBE_NAME="${library}")
    set_target_properties(probe_${library} PROPERTIES
        PREFIX "" OUTPUT_NAME ${library} RUNTIME_OUTPUT_DIRECTORY ${probe_dir}/both)
    add_dependencies(configuration_tests probe_${library})
endforeach()
add_custom_command(TARGET probe_lsapi POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${probe_dir}/lsapi_only
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:probe_lsapi> ${probe_dir}/lsapi_only/)
add_custom_command(TARGET probe_TeskWharf POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${probe_dir}/wharf_only
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:probe_TeskWharf> ${probe_dir}/wharf_only/)
