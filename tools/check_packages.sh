#!/usr/bin/env bash
# Looks inside the packages ./release.sh made (build/packages/): what each holds,
# with which owner and permissions, that the Debian package's manual page says
# what --help says, that brelvo.exe needs only Windows' own DLLs, that the
# Windows texts have CR LF line ends, that every version is the project's own,
# and that lintian finds no error in the .deb. Ends with 1 at the first fault.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/ensure_packages.sh"
ensure_packages lintian dpkg-dev file mingw-w64 python3

version=$(sed -n 's/^project(brelvo VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb="$here/build/packages/brelvo_${version}-1_${arch}.deb"
zip="$here/build/packages/brelvo-${version}-win64.zip"
fail() { echo "check_packages: $*" >&2; exit 1; }
[ -f "$deb" ] || fail "no $deb (run ./release.sh)"
[ -f "$zip" ] || fail "no $zip (run ./release.sh)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== $(basename "$deb")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brelvo ] || fail "package name $(field Package)"
[ "$(field Version)" = "${version}-1" ] || fail "version $(field Version), not ${version}-1"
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
[ "$("$work/deb/usr/bin/brelvo" --version)" = "brelvo $version" ] || fail "--version is not $version"

# The manual page holds every line of --help (roff's escapes undone), under its
# sections, and says where the sample is and how to use it.
gzip -dc "$work/deb/usr/share/man/man1/brelvo.1.gz" >"$work/brelvo.1"
"$work/deb/usr/bin/brelvo" --help >"$work/help.txt"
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

echo "== lintian"
# Errors fail; warnings and notes are shown for a human to weigh.
lintian --fail-on error "$deb" || fail "lintian reports errors"

echo "== $(basename "$zip")"
python3 - "$zip" "$version" "$here/LICENSE" "$here/assets/brelvo.bmp" <<'PY' || fail "the zip is not as expected"
import sys, zipfile
path, version, licence, sample = sys.argv[1:5]
top = "brelvo-%s-win64/" % version
faults = []
with zipfile.ZipFile(path) as z:
    names = sorted(n for n in z.namelist() if not n.endswith("/"))
    want = sorted(top + n for n in ("brelvo.exe", "brelvo.bmp", "README.txt", "LICENSE.txt"))
    if names != want:
        faults.append("holds %s, not %s" % (names, want))
    else:
        for text in ("README.txt", "LICENSE.txt"):
            data = z.read(top + text)
            if data.count(b"\n") == 0 or data.count(b"\n") != data.count(b"\r\n"):
                faults.append(text + " has lines not ended by CR LF")
        if z.read(top + "LICENSE.txt").replace(b"\r\n", b"\n") != open(licence, "rb").read():
            faults.append("LICENSE.txt is not LICENSE")
        if b"brelvo %s" % version.encode() not in z.read(top + "README.txt"):
            faults.append("README.txt does not name version " + version)
        if z.read(top + "brelvo.bmp") != open(sample, "rb").read():
            faults.append("brelvo.bmp is not the sample picture")
        if not z.read(top + "brelvo.exe").startswith(b"MZ"):
            faults.append("brelvo.exe is not a Windows program")
for fault in faults:
    print("  zip:", fault, file=sys.stderr)
sys.exit(1 if faults else 0)
PY
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/zip"
exe="$work/zip/brelvo-${version}-win64/brelvo.exe"
file -b "$exe" | grep -q 'PE32+ executable (GUI) x86-64' || fail "brelvo.exe: $(file -b "$exe")"
# Nothing beside it: every DLL it imports is one Windows itself has.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $dlls; do
    case $dll in
        kernel32.dll|user32.dll|gdi32.dll|imm32.dll|dwmapi.dll|winmm.dll|ole32.dll|msvcrt.dll) ;;
        api-ms-win-*) ;;
        *) fail "brelvo.exe imports $dll, which Windows does not have" ;;
    esac
done

# The README names the packages by their real file names.
for name in "brelvo_${version}-1_" "$(basename "$zip")"; do
    grep -qF "$name" "$here/README.md" || fail "README.md does not name $name"
done
echo "check_packages: both packages as expected (version $version)"
