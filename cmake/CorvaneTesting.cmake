# GoogleTest from the machine's own sources, and the functions every folder
# uses to add its tests and the helper programs its tests start.
include(GoogleTest)

set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main)
    # Warnings in GoogleTest's own code are not ours to fix.
    if(MSVC)
        target_compile_options(${target} PRIVATE /w)
    else()
        target_compile_options(${target} PRIVATE -w)
    endif()
endforeach()

# Three Wine sessions: "vacant" has had Wine's own tray window removed, as on a
# machine where Corvane is the shell; "kept" still has it; "desk" is the
# session a user of the run command has, a Wine virtual desktop on a display
# of its own (with frames, and the X stacking to read from its pixels),
# without Wine's tray.
set(CORVANE_WINE_DIR ${CMAKE_BINARY_DIR}/wine)

# corvane_add_gtest(<name> SOURCES ... [LIBS ...] [SESSION vacant|kept|desk])
function(corvane_add_gtest name)
    cmake_parse_arguments(T "" "SESSION" "SOURCES;LIBS" ${ARGN})
    if(NOT T_SESSION)
        set(T_SESSION vacant)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} corvane_testsupport gtest gtest_main)
    set(env "")
    if(CMAKE_CROSSCOMPILING)
        set(env "WINEPREFIX=${CORVANE_WINE_DIR}/${T_SESSION}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300 LABELS ${T_SESSION})
endfunction()

# A small program of the tests' own, started as the other process of a test.
# corvane_add_helper_program(<name> SOURCES ... [LIBS ...] [WIN32])
function(corvane_add_helper_program name)
    cmake_parse_arguments(T "WIN32" "" "SOURCES;LIBS" ${ARGN})
    if(T_WIN32)
        add_executable(${name} WIN32 ${T_SOURCES})
    else()
        add_executable(${name} ${T_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS} corvane_testsupport)
endfunction()

# corvane_add_script_test(<name> COMMAND ...): a check run on the host.
function(corvane_add_script_test name)
    cmake_parse_arguments(T "" "" "COMMAND" ${ARGN})
    add_test(NAME ${name} COMMAND ${T_COMMAND})
    set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS host)
endfunction()
