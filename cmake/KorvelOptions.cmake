# One interface target carries the language standard, the warnings and the
# sanitizers; every Korvel target links it.
add_library(korvel_options INTERFACE)
add_library(Korvel::options ALIAS korvel_options)
target_compile_features(korvel_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(korvel_options INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(KORVEL_WERROR)
    target_compile_options(korvel_options INTERFACE -Werror)
endif()
# GCC 12 at -O2 and above reports -Wrestrict on ordinary std::string
# concatenation (a known false positive of its inliner), so it is off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(korvel_options INTERFACE -Wno-restrict)
endif()
if(KORVEL_SANITIZE)
    list(JOIN KORVEL_SANITIZE "," _korvel_sanitizers)
    target_compile_options(korvel_options INTERFACE
        -fsanitize=${_korvel_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(korvel_options INTERFACE -fsanitize=${_korvel_sanitizers})
endif()

# korvel_add_test(NAME SOURCES... LIBS ... [LABELS ...] [TIMEOUT s])
# Builds one GoogleTest executable and registers its cases with CTest.
function(korvel_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE korvel_options korvel_test_support GTest::gtest_main
                                          GTest::gmock ${ARG_LIBS})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# korvel_add_library(NAME DEPS...)
# A static library of every .cpp in the calling folder and its subfolders; the
# repository root is its include root, so headers are included as
# "scanner/HttpScan.h" or "core/search/SearchSession.h".
function(korvel_add_library name)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(sources)
        add_library(${name} STATIC ${sources})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} PUBLIC korvel_options ${ARGN})
    else()
        # Nothing built here yet: keep the target so its users configure.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE korvel_options ${ARGN})
    endif()
endfunction()
