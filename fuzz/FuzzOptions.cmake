# KORVEL_FUZZ builds the libFuzzer targets of fuzz/ (clang only). Every Korvel
# target is then compiled with coverage feedback for the fuzzer and with the
# address and undefined-behaviour sanitizers; fuzz/run.sh configures such a
# build in build/fuzz.
option(KORVEL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(KORVEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KORVEL_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    target_compile_options(korvel_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=all)
    target_link_options(korvel_options INTERFACE -fsanitize=address,undefined)
endif()
