# Warnings for the project's own code (JUCE's headers come in as system headers).
add_library(zelvo_warnings INTERFACE)
target_compile_options(zelvo_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wunused -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
    $<$<CXX_COMPILER_ID:GNU>:-Wdouble-promotion>)

# Project-wide: fast-math would make the engine's non-finite checks lie.
if(CMAKE_CXX_FLAGS MATCHES "fast-math|Ofast")
    message(FATAL_ERROR "-ffast-math / -Ofast must not be used: the engine relies on IEEE NaN and Inf checks")
endif()
