# Corvane's plugin kit, installed: find_package(CorvaneKit) gives
#   Corvane::Kit                 the headers (kit/shell_api.h for C++,
#                                kit/corvane_plugin.h for C), the import
#                                library of corvane.exe's exports
#                                (lib/corvane/libcorvane.a; with Visual C++
#                                lib/corvane/corvane.lib once made from
#                                corvane.def) and the platform libraries a
#                                plugin links with
#   CORVANE_KIT_DEF              the .def file that exports DllGetObject
#                                (plugin.def, plugin_msvc.def for Visual C++)
#   corvane_add_plugin(<name> <sources>...)
#                                a plugin library <name>.dll: the export
#                                undecorated, the runtime linked in, built
#                                with optimisation where no build type is
#                                given (-DCMAKE_BUILD_TYPE=Debug for a debug
#                                build)
get_filename_component(_corvane_kit_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(MSVC)
    set(_corvane_kit_imports "${_corvane_kit_prefix}/lib/corvane/corvane.lib")
    if(NOT EXISTS "${_corvane_kit_imports}")
        message(WARNING "No ${_corvane_kit_imports}: make it from corvane.def (see the kit's README) "
                        "to call corvane.exe's exports by name.")
        set(_corvane_kit_imports "")
    endif()
else()
    set(_corvane_kit_imports "${_corvane_kit_prefix}/lib/corvane/libcorvane.a")
endif()

if(NOT TARGET Corvane::Kit)
    add_library(Corvane::Kit INTERFACE IMPORTED)
    set_target_properties(Corvane::Kit PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${_corvane_kit_prefix}/include"
        INTERFACE_LINK_LIBRARIES "${_corvane_kit_imports};user32;gdi32;uxtheme;comctl32;advapi32")
endif()
if(MSVC)
    set(CORVANE_KIT_DEF "${_corvane_kit_prefix}/lib/corvane/plugin_msvc.def")
else()
    set(CORVANE_KIT_DEF "${_corvane_kit_prefix}/lib/corvane/plugin.def")
endif()

if(CMAKE_SIZEOF_VOID_P AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(WARNING "Corvane is a 32-bit shell: its plugins must be built for Win32 (i686).")
endif()

function(corvane_add_plugin name)
    add_library(${name} SHARED ${ARGN} ${CORVANE_KIT_DEF})
    set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
    target_link_libraries(${name} PRIVATE Corvane::Kit)
    if(MSVC)
        set_property(TARGET ${name} PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
    else()
        # No mingw DLL needed beside the plugin.
        target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
        # A build that names no type is optimised as a plugin for users is.
        target_compile_options(${name} PRIVATE $<$<CONFIG:>:-O2>)
    endif()
endfunction()
