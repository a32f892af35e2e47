# Cross-compiles for Linux on arm64 with Debian's aarch64 toolchain (g++-aarch64-linux-gnu).
# CTest runs the arm64 executables through qemu-user, with the target's libraries from
# /usr/aarch64-linux-gnu. Only what needs no toolkit is built: configure with
# -DLINECIPHER_BACKEND=none.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(LINECIPHER_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LINECIPHER_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
