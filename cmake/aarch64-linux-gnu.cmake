# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu and the arm64
# libraries of multiarch (/usr/lib/aarch64-linux-gnu); scripts/cross-arm64 installs both.
# Programs of this tree (tests, test discovery) run under qemu-aarch64 on the multiarch
# root: /lib/ld-linux-aarch64.so.1 and the C library of libc6:arm64, the same release as
# every other arm64 library there. (The cross compiler's own older copy under
# /usr/aarch64-linux-gnu hangs qemu 7.2 at the first thread start, so it is not used.)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
# Only the arm64 side of multiarch: .pc files of the triplet, the shared headers.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "")
