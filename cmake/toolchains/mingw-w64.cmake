# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, static runtime).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER  ${_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The header-only libraries (Boost, nlohmann json) come from the host through a
# folder that holds only them, so no other host header can leak into the build.
set(VELNOR_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(_lib boost nlohmann)
  if(NOT EXISTS ${VELNOR_HOST_HEADERS}/${_lib})
    file(MAKE_DIRECTORY ${VELNOR_HOST_HEADERS})
    file(CREATE_LINK /usr/include/${_lib} ${VELNOR_HOST_HEADERS}/${_lib} SYMBOLIC)
  endif()
endforeach()

# Tests of the cross build run under Wine (ctest in the build folder); the
# caller chooses the prefix through WINEPREFIX.
find_program(VELNOR_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(VELNOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELNOR_WINE})
endif()
