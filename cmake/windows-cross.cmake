# Toolchain for a 32-bit Windows build with Debian's MinGW-w64 (i686,
# POSIX threads). Use with -DSIRTA_WITH_QT=OFF -DSIRTA_BUILD_TESTS=OFF;
# scripts/cross-windows does it all. SIRTA_CROSS_ARCH=x86_64 picks the 64-bit
# compiler instead.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT SIRTA_CROSS_ARCH)
  set(SIRTA_CROSS_ARCH i686)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${SIRTA_CROSS_ARCH})
set(SIRTA_CROSS_PREFIX ${SIRTA_CROSS_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${SIRTA_CROSS_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SIRTA_CROSS_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SIRTA_CROSS_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SIRTA_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable to copy into the payroll program's folder: no MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
