# Sourced by run.sh and test.sh: installs the Debian packages that are missing,
# with sudo when not root. Installs nothing when everything is already there.
# A name may carry another architecture (libsdl2-dev:arm64): dpkg is told of that
# architecture first, and the update that follows fetches its package lists.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        package_installed "$pkg" || missing+=("$pkg")
    done
    ((${#missing[@]} == 0)) && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    local arch
    for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
        if [ "$arch" != "$(dpkg --print-architecture)" ] \
            && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            echo "Adding the package architecture $arch" >&2
            "${sudo[@]}" dpkg --add-architecture "$arch"
        fi
    done
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -q
    # Waits for another apt run (an unattended upgrade, a second build) to finish
    # rather than failing at once on its lock.
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=600 "${missing[@]}"
}

# Whether a package is installed. A plain name is this machine's own architecture
# (or none, for architecture-independent packages): dpkg-query also lists the
# same name installed for another, which must not stand in for it.
package_installed() {
    local native
    native=$(dpkg --print-architecture)
    dpkg-query -W -f='${binary:Package} ${Status}\n' "$1" 2>/dev/null | awk -v want="$1" \
        -v native="$native" '$2 " " $3 " " $4 == "install ok installed" &&
            ($1 == want || $1 == want ":" native) { found = 1 } END { exit !found }'
}

# What building the program needs.
BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev libx11-dev
                libxext-dev libxrandr-dev libwayland-dev wayland-protocols libdecor-0-dev python3)

# What running it needs beyond the libraries it is linked with: the plugin that
# libdecor loads at run time to draw the caption bar where the Wayland
# compositor draws none (GNOME). Without it the window has no caption bar.
RUN_PACKAGES=(libdecor-0-plugin-1-cairo)

# What the Linux program's tests need beside building it: GoogleTest, clang
# for the sanitizer build, and for the end-to-end tests the X and Wayland
# servers, the window managers and compositors they run it under, the tools
# that drive and screenshot them, and Wine for brelvo.exe.
TEST_PACKAGES=(googletest libgtest-dev clang locales
               xvfb xauth xdotool evilwm wmctrl x11-utils x11-apps x11-xserver-utils imagemagick
               libxfixes-dev util-linux xfonts-base libc6-dbg wine wine64
               sway grim libxkbcommon-dev xwayland openbox fluxbox icewm metacity xfwm4 i3-wm
               dbus-daemon mutter)

# KDE Plasma's compositor and what its tests need beside it: its Breeze caption
# bars, and kscreen-doctor (a Qt client of its Wayland display) to set an
# output's scale. Not installed on Debian 12, whose KWin cannot start on these
# machines (its binary carries a file capability they refuse): KDE's tests run
# on Debian 13 (tools/test_debian13.sh) and later.
KDE_TEST_PACKAGES=(kwin-wayland kwin-style-breeze libkscreen-bin qt6-wayland dbus-bin)

# What cross-building the Linux program for 64-bit ARM (cmake/aarch64-linux-gnu.cmake)
# and running it under emulation needs: the cross compiler, qemu, a pkg-config
# that reads arm64's .pc files, and the arm64 form of every library above that
# the program links (keep this list in step with BUILD_PACKAGES), with GoogleTest
# for the unit tests. wayland-scanner and wayland-protocols stay this machine's.
ARM64_BUILD_PACKAGES=(crossbuild-essential-arm64 qemu-user-static pkgconf:arm64
                      libsdl2-dev:arm64 libsdl2-image-dev:arm64 libx11-dev:arm64
                      libxext-dev:arm64 libxrandr-dev:arm64 libwayland-dev:arm64
                      libdecor-0-dev:arm64 libgtest-dev:arm64)

# What building the web page needs (emscripten brings node and clang with it),
# and what testing it in a real browser needs beside that.
WEB_BUILD_PACKAGES=(cmake emscripten python3)
WEB_TEST_PACKAGES=(chromium python3-websocket)

# The major version of the installed clang, which names the packages that must
# match it. Call after clang is installed.
clang_version() {
    clang --version | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1
}

# The packages the sanitizer build needs beside clang itself, for that version:
# its runtime (sanitizers, libFuzzer), libclang-rt-N-dev on Debian 12 and later
# and on recent Ubuntu and part of libclang-common-N-dev before that; and llvm-N
# for llvm-symbolizer, without which reports name no function and the leak
# suppressions cannot match.
clang_companion_packages() {
    local version
    version=$(clang_version)
    if [ -z "$version" ]; then
        echo "cannot tell the version of the installed clang" >&2
        return 1
    fi
    if ! apt-cache show "libclang-rt-$version-dev" >/dev/null 2>&1 \
        && ! apt-cache show "libclang-common-$version-dev" >/dev/null 2>&1; then
        local sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" apt-get update -q >&2
    fi
    if apt-cache show "libclang-rt-$version-dev" >/dev/null 2>&1; then
        echo "libclang-rt-$version-dev"
    else
        echo "libclang-common-$version-dev"
    fi
    echo "llvm-$version"
}
