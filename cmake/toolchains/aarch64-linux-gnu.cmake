# Cross-compiling for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu.
# KEL_CROSS_SYSROOT names a directory holding the arm64 Debian development
# packages unpacked (scripts/cross-test.sh makes it); programs built here
# run under qemu-user, through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT KEL_CROSS_SYSROOT)
  set(KEL_CROSS_SYSROOT $ENV{KEL_CROSS_SYSROOT})
endif()
if(NOT KEL_CROSS_SYSROOT)
  message(FATAL_ERROR "set KEL_CROSS_SYSROOT to the unpacked arm64 packages (scripts/cross-test.sh makes them)")
endif()
# The checks CMake compiles on its own see the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KEL_CROSS_SYSROOT)
set(CMAKE_FIND_ROOT_PATH ${KEL_CROSS_SYSROOT} /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Headers that Debian installs for one architecture only.
include_directories(SYSTEM ${KEL_CROSS_SYSROOT}/usr/include/aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
