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

# The clang runtime (sanitizers, libFuzzer) for the clang that is installed: its
# package is named after clang's major version, libclang-rt-N-dev on Debian 12 and
# later and on recent Ubuntu, and part of libclang-common-N-dev before that.
# Call after clang is installed.
clang_runtime_package() {
    local version
    version=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)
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
}
