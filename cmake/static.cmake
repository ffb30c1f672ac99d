# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Static by default where that is sound: with no runtime to find, a program
# starts at once and runs on any machine of its kind. On Linux that is a
# static PIE where the toolchain can link one, and a plain static program
# where it cannot (armhf's glibc has no rcrt1.o); on Windows kestrane.exe
# then needs no MinGW DLLs. Elsewhere (macOS, say) it links as the platform
# does. kestrane_link_statically(PROGRAM LIBRARY) links the program so,
# once both targets are made.
option(KESTRANE_STATIC "Link the program statically" ON)
if(KESTRANE_STATIC AND MINGW)
    add_link_options(-static)  # the tests too, so that they run under Wine
elseif(KESTRANE_STATIC AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    check_cxx_source_compiles("int main() { return 0; }" KESTRANE_STATIC_PIE)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(KESTRANE_STATIC_PIE)
        message(STATUS "kestrane links as a static PIE")
    else()
        message(STATUS "kestrane links statically, but not as a PIE: "
                       "this toolchain cannot link -static-pie")
    endif()
endif()

function(kestrane_link_statically program library)
    if(NOT (KESTRANE_STATIC AND CMAKE_SYSTEM_NAME STREQUAL "Linux"))
        return()
    endif()
    # Packed relocations and unused sections dropped keep the start cheap.
    target_compile_options(${library} PRIVATE -ffunction-sections -fdata-sections)
    target_compile_options(${program} PRIVATE -ffunction-sections -fdata-sections)
    target_link_options(${program} PRIVATE LINKER:--gc-sections)
    if(KESTRANE_STATIC_PIE)
        # Only a PIE has relative relocations to pack.
        target_link_options(${program} PRIVATE LINKER:-z,pack-relative-relocs)
        # As a library item it comes after CMake's own -pie, which would undo it.
        target_link_libraries(${program} PRIVATE -static-pie)
    else()
        set_target_properties(${program} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_link_libraries(${program} PRIVATE -static)
    endif()
endfunction()
