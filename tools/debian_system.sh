# Sourced by the scripts that test on freshly made minimal Debian systems
# (debootstrap --variant=minbase, entered with chroot): tools/test_install.sh,
# which installs the packages there, and tools/test_debian13.sh, which runs the
# suite on Debian 13. Needs root. A pristine system is made once per release and
# architecture and kept as a tarball in BRELVO_ROOTFS_CACHE (default
# /var/cache/brelvo/, as <codename>-<arch>-minbase.tar); each use unpacks a new
# copy, which leave_systems (on EXIT) unmounts and removes.

# The archive this machine's apt reads, which the systems are made from.
debian_mirror() {
    local mirror
    mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -n "$mirror" ] || mirror=$(awk '/^deb / {print $2; exit}' /etc/apt/sources.list)
    echo "$mirror"
}

# A pristine minimal system of a release and an architecture, made once and kept
# as a tarball. A foreign architecture is made in two stages: the packages
# unpacked here, then their set-up run inside it, through qemu (binfmt_misc).
#   pristine_system CODENAME ARCH   (prints the tarball's path)
pristine_system() {
    local codename=$1 arch=$2
    local caches=${BRELVO_ROOTFS_CACHE:-/var/cache/brelvo}
    local cache="$caches/$codename-$arch-minbase.tar"
    if [ ! -s "$cache" ]; then
        mkdir -p "$caches"
        local base mirror
        base=$(mktemp -d /tmp/brelvo-base-XXXX)
        mirror=$(debian_mirror)
        echo "== making a minimal $codename $arch system once (a few minutes)" >&2
        if [ "$arch" = "$(dpkg --print-architecture)" ]; then
            debootstrap --variant=minbase "$codename" "$base" "$mirror" >"$base.log" 2>&1 ||
                { tail -5 "$base.log" >&2; return 1; }
        else
            debootstrap --arch "$arch" --foreign --variant=minbase "$codename" "$base" "$mirror" \
                >"$base.log" 2>&1 || { tail -5 "$base.log" >&2; return 1; }
            chroot "$base" /debootstrap/debootstrap --second-stage >>"$base.log" 2>&1 ||
                { tail -5 "$base.log" >&2; return 1; }
        fi
        tar -C "$base" -cf "$cache.part" .
        mv "$cache.part" "$cache"
        rm -rf "$base" "$base.log"
    fi
    echo "$cache"
}

systems_made=()
leave_systems() {
    local root m
    for root in "${systems_made[@]}"; do
        for m in tmp dev/shm dev/pts dev sys proc; do umount -l "$root/$m" 2>/dev/null || true; done
        rm -rf --one-file-system "$root"
    done
    systems_made=()
}

# Unpacks a fresh copy of a pristine system into a new folder under /tmp, with
# proc, sys, dev (whose pts and shm compositors and browsers use) and a tmpfs on
# /tmp mounted, and its apt reading what this machine's reads: the same
# archives, updates and security included, for its own release.
#   new_system TARBALL CODENAME   (sets NEW_SYSTEM to the folder)
new_system() {
    local cache=$1 codename=$2 root here_codename file
    root=$(mktemp -d /tmp/brelvo-system-XXXX)
    systems_made+=("$root")
    tar -C "$root" -xf "$cache"
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    here_codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
        rm -f "$root/etc/apt/sources.list"  # debootstrap's, which these repeat
        for file in /etc/apt/sources.list.d/*.sources; do
            sed "/^Suites:/ s/\b$here_codename\b/$codename/g" "$file" \
                >"$root/etc/apt/sources.list.d/$(basename "$file")"
        done
    elif [ -f /etc/apt/sources.list ]; then
        sed "/^deb/ s/\b$here_codename\b/$codename/g" /etc/apt/sources.list \
            >"$root/etc/apt/sources.list"
    fi
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    NEW_SYSTEM=$root
}

# Runs a command inside a system as its root, with a clean environment.
#   in_system ROOT COMMAND...
in_system() {
    local root=$1
    shift
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" </dev/null
}
