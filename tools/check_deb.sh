#!/usr/bin/env bash
# Looks inside one Debian package ./release.sh made (build/packages/), for
# tools/check_packages.sh: that it is for its architecture and its program for
# that processor, what it holds, with which owner and permissions, that its
# program says the project's version, that its manual page says what --help
# says, and that lintian finds no error in it. Ends with 1 at the first fault.
#   check_deb.sh ARCH MACHINE [RUNNER...]
# MACHINE is what `file` calls the program's processor ("x86-64", "ARM aarch64");
# RUNNER what runs it here (qemu-aarch64-static for arm64's), nothing for this
# machine's own.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
arch=$1
machine=$2
shift 2
run=("$@")

version=$(sed -n 's/^project(brelvo VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
deb="$here/build/packages/brelvo_${version}-1_${arch}.deb"
fail() { echo "check_deb: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no $deb (run ./release.sh)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brelvo ] || fail "package name $(field Package)"
[ "$(field Version)" = "${version}-1" ] || fail "version $(field Version), not ${version}-1"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture), not $arch"
# Read off the binary by dpkg-shlibdeps: SDL2 and its image loader at least.
depends=$(field Depends)
for lib in libc6 libsdl2-2.0-0 libsdl2-image-2.0-0 libx11-6 libxrandr2 libwayland-client0 \
           libdecor-0-0; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# libdecor's plugin, which it loads at run time for the caption bar on GNOME.
grep -q "\blibdecor-0-plugin-1-cairo\b" <<<"$(field Recommends)" \
    || fail "Recommends lacks libdecor-0-plugin-1-cairo: $(field Recommends)"

# Every file and directory, its mode and owner; nothing more, nothing less.
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | sort >"$work/listing"
{
    for dir in ./usr/ ./usr/bin/ ./usr/share/ ./usr/share/doc/ ./usr/share/doc/brelvo/ \
               ./usr/share/doc/brelvo/docs/ ./usr/share/man/ ./usr/share/man/man1/; do
        echo "drwxr-xr-x root/root $dir"
    done
    echo "-rwxr-xr-x root/root ./usr/bin/brelvo"
    for file in ./usr/share/man/man1/brelvo.1.gz ./usr/share/doc/brelvo/README.md \
                ./usr/share/doc/brelvo/brelvo.bmp ./usr/share/doc/brelvo/copyright \
                ./usr/share/doc/brelvo/changelog.Debian.gz; do
        echo "-rw-r--r-- root/root $file"
    done
    for page in "$here"/docs/*; do
        echo "-rw-r--r-- root/root ./usr/share/doc/brelvo/docs/$(basename "$page")"
    done
} | sort >"$work/expected"
diff -u "$work/expected" "$work/listing" >&2 || fail "the .deb holds other files or modes than expected"

dpkg-deb -x "$deb" "$work/deb"
file -b "$work/deb/usr/bin/brelvo" | grep -q "^ELF 64-bit LSB pie executable, $machine," \
    || fail "usr/bin/brelvo is not built for $machine: $(file -b "$work/deb/usr/bin/brelvo")"
file -b "$work/deb/usr/bin/brelvo" | grep -q ', stripped' || fail "usr/bin/brelvo is not stripped"
cmp -s "$work/deb/usr/share/doc/brelvo/brelvo.bmp" "$here/assets/brelvo.bmp" \
    || fail "the packaged sample picture is not assets/brelvo.bmp"
cmp -s "$work/deb/usr/share/doc/brelvo/README.md" "$here/README.md" \
    || fail "the packaged README is not README.md"
for page in "$here"/docs/*; do
    cmp -s "$work/deb/usr/share/doc/brelvo/docs/$(basename "$page")" "$page" \
        || fail "the packaged docs/$(basename "$page") is not the repository's"
done
gzip -dc "$work/deb/usr/share/doc/brelvo/changelog.Debian.gz" \
    | head -n 1 | grep -qF "brelvo (${version}-1)" || fail "changelog.Debian is not for ${version}-1"
grep -q '^License: Zlib' "$work/deb/usr/share/doc/brelvo/copyright" || fail "copyright names no licence"
[ "$("${run[@]}" "$work/deb/usr/bin/brelvo" --version)" = "brelvo $version" ] \
    || fail "--version is not $version"

# The manual page holds every line of --help (roff's escapes undone), under its
# sections, and says where the sample is and how to use it.
gzip -dc "$work/deb/usr/share/man/man1/brelvo.1.gz" >"$work/brelvo.1"
"${run[@]}" "$work/deb/usr/bin/brelvo" --help >"$work/help.txt"
python3 - "$work/brelvo.1" "$work/help.txt" "$version" <<'PY' || fail "the manual page differs from --help"
import re, sys
page = open(sys.argv[1], encoding="utf-8").read()
help_text = open(sys.argv[2], encoding="utf-8").read()
plain = page.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")
lines = {line.strip() for line in plain.splitlines()}
missing = []
for line in help_text.splitlines():
    line = re.sub(r"^Usage:\s*", "", line).strip()
    if line and line not in lines:
        missing.append(line)
for heading in ("NAME", "SYNOPSIS", "SETTINGS", "KEYS", "EXIT STATUS", "FILES", "EXAMPLES"):
    if ".SH " + heading not in page:
        missing.append(".SH " + heading)
for needed in ('"brelvo %s"' % sys.argv[3], "cp /usr/share/doc/brelvo/brelvo.bmp"):
    if needed not in plain:
        missing.append(needed)
for line in missing:
    print("  not in the manual page:", line, file=sys.stderr)
sys.exit(1 if missing else 0)
PY

echo "== lintian $(basename "$deb")"
# Errors fail; warnings and notes are shown for a human to weigh.
lintian --fail-on error "$deb" || fail "lintian reports errors"
