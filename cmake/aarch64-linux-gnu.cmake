# Cross build for AArch64 Linux with Debian's cross compiler, against
# Android's own jni.h and <android/log.h>; tests run under qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

set(REDAVIVU_JNI_INCLUDE_DIR /usr/include/android/nativehelper CACHE PATH "")
set(REDAVIVU_LOG_INCLUDE_DIR /usr/include/android CACHE PATH "")
# GoogleTest built from the sources Debian ships.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/cross CACHE PATH "")
