# Cross-compiling for 32-bit Windows with Debian's mingw-w64 tool chain.
# The posix thread model: the win32 one has no std::mutex or
# std::condition_variable, which the sound kit uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TELVO_MINGW_HOST i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TELVO_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TELVO_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${TELVO_MINGW_HOST}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TELVO_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
