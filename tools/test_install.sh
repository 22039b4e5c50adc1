#!/usr/bin/env bash
# Installs the packages of ./release.sh the way users do, on freshly made
# minimal Debian systems (debootstrap --variant=minbase, entered with chroot), so
# that nothing of this machine can stand in for a missing dependency:
#   - on one of this machine's architecture, the .deb with apt, which must pull
#     in every library it needs; then `brelvo --version`, and a run under Xvfb in
#     a folder holding the sample picture from /usr/share/doc/brelvo (window
#     shown, Escape ends it with 0); then the zip unpacked into an empty folder,
#     and brelvo.exe run there under Wine with nothing else beside it (window
#     shown, Escape ends it with 0);
#   - on an arm64 one, run through qemu's user emulation (binfmt_misc hands the
#     kernel's arm64 programs to qemu-aarch64-static), the arm64 .deb the same
#     way: apt, `brelvo --version`, and the run under an Xvfb of the root's own.
# The checks inside are tools/installed_check.sh. Needs root (re-runs itself
# through sudo) and Debian's package archive; about 5 minutes, most of it apt
# fetching Wine and, in the arm64 system, dpkg running under emulation, and 15
# more the first time, when the pristine systems are made. They are made once
# and kept as tarballs in BRELVO_ROOTFS_CACHE (default /var/cache/brelvo/, as
# <codename>-<arch>-minbase.tar).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" != 0 ]; then
    exec sudo --preserve-env=BRELVO_ROOTFS_CACHE "$0" "$@"
fi
source "$here/tools/ensure_packages.sh"
source "$here/tools/debian_system.sh"
ensure_packages debootstrap qemu-user-static binfmt-support

"$here/release.sh"
version=$(sed -n 's/^project(brelvo VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
native=$(dpkg --print-architecture)
native_deb="$here/build/packages/brelvo_${version}-1_${native}.deb"
arm64_deb="$here/build/packages/brelvo_${version}-1_arm64.deb"
zip="$here/build/packages/brelvo-${version}-win64.zip"

# The same release as this machine, which the packages were built against.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

# Lets the kernel run arm64 programs through qemu, for the arm64 system: the
# qemu-aarch64 entry of binfmt-support, whose F flag has the kernel open the
# emulator once, here, so that it runs inside the root too. What is turned on
# here is turned off again at the end.
binfmt_mounted="" binfmt_enabled=""
arm64_runs_here() {
    local dir=/proc/sys/fs/binfmt_misc
    if ! mountpoint -q "$dir"; then
        mount -t binfmt_misc binfmt_misc "$dir"
        binfmt_mounted=1
    fi
    if [ "$(head -n 1 "$dir/qemu-aarch64" 2>/dev/null)" != enabled ]; then
        update-binfmts --enable qemu-aarch64
        binfmt_enabled=1
    fi
    grep -q '^flags: .*F' "$dir/qemu-aarch64" \
        || { echo "the qemu-aarch64 binfmt entry lacks the F flag" >&2; return 1; }
}

cleanup() {
    leave_systems
    if [ -n "$binfmt_enabled" ]; then update-binfmts --disable qemu-aarch64 || true; fi
    if [ -n "$binfmt_mounted" ]; then umount /proc/sys/fs/binfmt_misc || true; fi
}
trap cleanup EXIT

# Unpacks a fresh copy of an architecture's system, with the packages given and
# installed_check.sh in /root/packages, and runs installed_check.sh there with
# the arguments after --.
#   install_on ARCH PACKAGE... -- CHECK_ARGUMENT...
install_on() {
    local arch=$1
    shift
    new_system "$(pristine_system "$codename" "$arch")" "$codename"
    local root=$NEW_SYSTEM
    mkdir -p "$root/root/packages"
    while [ "$1" != -- ]; do cp "$1" "$root/root/packages/"; shift; done
    shift
    cp "$here/tools/installed_check.sh" "$root/root/packages/"
    echo "== installing on a fresh $codename $arch system"
    in_system "$root" /bin/bash /root/packages/installed_check.sh "$@"
}

install_on "$native" "$native_deb" "$zip" -- "$version"
arm64_runs_here
install_on arm64 "$arm64_deb" -- "$version" deb-only
echo "test_install: every package installs and runs"
