# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix
# thread model, for std::thread), g++-mingw-w64-x86-64-posix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_pelinvort_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_pelinvort_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_pelinvort_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_pelinvort_triple}-windres)
set(CMAKE_AR ${_pelinvort_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_pelinvort_triple}-ranlib CACHE FILEPATH "")

# Libraries and headers from the target's tree and the prefixes given (the
# libraries scripts/lib/windows-deps.sh builds); programs from this machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_pelinvort_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
