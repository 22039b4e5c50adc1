# Cross-building the Linux program for 64-bit ARM (Raspberry Pi OS 64-bit, other
# arm64 Debian systems) with Debian's cross compiler (crossbuild-essential-arm64)
# and the arm64 form of the libraries (multiarch, libsdl2-dev:arm64 and the like:
# tools/ensure_packages.sh's ARM64_BUILD_PACKAGES). Tests run under qemu's user
# emulation. Use: cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_triplet aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${_triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_triplet}-g++ REQUIRED)

# Multiarch keeps arm64's libraries in /usr/lib/aarch64-linux-gnu beside this
# machine's, under the same root: the compiler and CMake's library architecture
# pick them. Programs (wayland-scanner, the emulator) are this machine's.
set(CMAKE_LIBRARY_ARCHITECTURE ${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkgconf:arm64's wrapper reads arm64's .pc files and the architecture-free ones
# (wayland-protocols), never this machine's own libraries.
find_program(PKG_CONFIG_EXECUTABLE NAMES ${_triplet}-pkg-config REQUIRED)

# Test programs, and the build's own tools such as the manual page writer, run
# under qemu's user emulation; it finds arm64's loader and libraries where
# multiarch put them.
find_program(BRELVO_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BRELVO_QEMU_AARCH64})
