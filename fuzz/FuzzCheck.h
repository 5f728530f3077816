#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the run when a parser breaks one of its promises: libFuzzer keeps the
// input as a crash, and the corpus replay under CTest fails on it.
#define KORVEL_FUZZ_CHECK(condition)                                                             \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)
