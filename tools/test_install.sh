#!/usr/bin/env bash
# Installs the packages of ./release.sh the way users do, on a freshly made
# minimal Debian system (debootstrap --variant=minbase, entered with chroot), so
# that nothing of this machine can stand in for a missing dependency:
#   - the .deb with apt, which must pull in every library it needs; then
#     `brelvo --version`, and a run under Xvfb in a folder holding the sample
#     picture from /usr/share/doc/brelvo (window shown, Escape ends it with 0);
#   - the zip unpacked into an empty folder, and brelvo.exe run there under Wine
#     with nothing else beside it (window shown, Escape ends it with 0).
# The checks inside are tools/installed_check.sh. Needs root (re-runs itself
# through sudo) and Debian's package archive; about 2-5 minutes, most of it
# apt fetching Wine. The pristine system is made once and kept as a tarball in
# BRELVO_ROOTFS_CACHE (default /var/cache/brelvo/<codename>-minbase.tar).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ "$(id -u)" != 0 ]; then
    exec sudo --preserve-env=BRELVO_ROOTFS_CACHE "$0" "$@"
fi
source "$here/tools/ensure_packages.sh"
ensure_packages debootstrap

"$here/release.sh"
version=$(sed -n 's/^project(brelvo VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
deb=$(ls "$here/build/packages/brelvo_${version}-1_"*.deb)
zip="$here/build/packages/brelvo-${version}-win64.zip"

# The same release and archive as this machine, which the .deb was built against.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
cache=${BRELVO_ROOTFS_CACHE:-/var/cache/brelvo/$codename-minbase.tar}
if [ ! -s "$cache" ]; then
    mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -n "$mirror" ] || mirror=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list)
    mkdir -p "$(dirname "$cache")"
    base=$(mktemp -d /tmp/brelvo-base-XXXX)
    echo "== making a minimal $codename system once (about a minute)"
    debootstrap --variant=minbase "$codename" "$base" "$mirror" >"$base.log" 2>&1 ||
        { tail -5 "$base.log"; exit 1; }
    tar -C "$base" -cf "$cache.part" .
    mv "$cache.part" "$cache"
    rm -rf "$base" "$base.log"
fi

root=$(mktemp -d /tmp/brelvo-install-XXXX)
cleanup() {
    for m in tmp dev/shm dev/pts dev sys proc; do umount -l "$root/$m" 2>/dev/null || true; done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
tar -C "$root" -xf "$cache"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# Its apt reads the archive this machine's does, updates and security included.
if compgen -G '/etc/apt/sources.list.d/*' >/dev/null; then
    rm -f "$root/etc/apt/sources.list"  # debootstrap's, which they repeat
    cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
fi
if [ -f /etc/apt/sources.list ]; then cp /etc/apt/sources.list "$root/etc/apt/sources.list"; fi
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmpfs "$root/tmp"

mkdir -p "$root/root/packages"
cp "$deb" "$zip" "$here/tools/installed_check.sh" "$root/root/packages/"
echo "== installing on a fresh $codename system"
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash /root/packages/installed_check.sh "$version" </dev/null
