#!/usr/bin/env bash
# Makes the packages people install, all with the version of project(VERSION)
# in CMakeLists.txt, into build/packages/:
#   brelvo_<version>-1_<arch>.deb   the Linux program as a Debian package, for this
#                                   machine's architecture (amd64)
#   brelvo_<version>-1_arm64.deb    the same cross-built for 64-bit ARM (Raspberry Pi OS)
#   brelvo-<version>-win64.zip      brelvo.exe with the sample picture, README.txt, licence
# Installs what is missing first, as run.sh and test.sh do. tools/check_packages.sh
# looks inside them; tools/test_install.sh installs them on a fresh system.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/tools/ensure_packages.sh"
# dpkg-dev and file: CPack reads the binary's library dependencies with them.
ensure_packages "${BUILD_PACKAGES[@]}" dpkg-dev file mingw-w64 "${ARM64_BUILD_PACKAGES[@]}"

out="$here/build/packages"
jobs=$(nproc)

# Each build of the program alone (no tests), then CPack in its own folder; only
# the finished packages are copied out, so build/packages holds nothing else.
package() {
    local build=$1
    shift
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >/dev/null
    cmake --build "$build" -j"$jobs"
    (cd "$build" && cpack -B "$build/cpack" >/dev/null)
    find "$build/cpack" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \) \
        -exec cp {} "$out/" \;
}

rm -rf "$out"
mkdir -p "$out"
echo "== Debian package"
package "$here/build/release-deb"
# dpkg-shlibdeps reads the arm64 binary's dependencies off the arm64 libraries
# that ARM64_BUILD_PACKAGES installed beside this machine's.
echo "== Debian package for arm64"
package "$here/build/release-deb-arm64" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/aarch64-linux-gnu.cmake"
echo "== Windows zip"
package "$here/build/release-win" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake"
echo "Packages in ${out#"$here/"}/:"
ls -l "$out"
