# SPDX-FileCopyrightText: 2026 The Kestrane developers
# SPDX-License-Identifier: MIT
#
# Hardened as distributions build theirs: a position-independent program for
# address randomisation, relocations read-only once it has started, and a
# stack that cannot run code.
if(NOT EMSCRIPTEN)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_link_options(LINKER:-z,relro,-z,now,-z,noexecstack)
endif()
# And as their compilers do: a canary in each frame that holds an array or
# an address taken, the C library's checked calls, probes across the stack's
# guard page, and Intel CET where the processor is x86. The .deb takes the
# same from dpkg-buildflags instead. mingw-w64 links libssp for the first two.
# Windows probes every page of a large frame itself (___chkstk_ms), and
# mingw-w64's GCC 12 crashes on -fstack-clash-protection with SEH. It cannot
# emit Control Flow Guard either; only MSVC and LLVM's mingw toolchain can.
if(NOT EMSCRIPTEN AND NOT KESTRANE_DEBIAN)
    include(CheckCXXCompilerFlag)
    set(hardening -fstack-protector-strong)
    set(optional -fcf-protection)
    if(NOT WIN32)
        list(APPEND optional -fstack-clash-protection)
    endif()
    foreach(flag IN LISTS optional)
        string(MAKE_C_IDENTIFIER "KESTRANE_HAS${flag}" has_flag)
        check_cxx_compiler_flag(${flag} ${has_flag})
        if(${has_flag})
            list(APPEND hardening ${flag})
        endif()
    endforeach()
    add_compile_options(${hardening}
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE$<SEMICOLON>-D_FORTIFY_SOURCE=2>)
    add_link_options(-fstack-protector-strong)
endif()
