# Sourced by run.sh and test.sh: installs the Debian packages that are missing,
# with sudo when not root. Installs nothing when everything is already there.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$pkg")
    done
    ((${#missing[@]} == 0)) && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

# What building the program needs.
BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev libx11-dev
                libxrandr-dev python3)
