#!/usr/bin/env bash
# Looks inside the packages ./release.sh made (build/packages/): each Debian
# package (amd64, and arm64 with its program run under qemu) through
# tools/check_deb.sh; in the zip, what it holds, that brelvo.exe needs only
# Windows' own DLLs, that the Windows texts have CR LF line ends and that every
# version is the project's own. Ends with 1 at the first fault.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/tools/ensure_packages.sh"
ensure_packages lintian dpkg-dev file mingw-w64 python3 qemu-user-static

version=$(sed -n 's/^project(brelvo VERSION \([0-9][0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt's project()" >&2; exit 1; }
zip="$here/build/packages/brelvo-${version}-win64.zip"
fail() { echo "check_packages: $*" >&2; exit 1; }
[ -f "$zip" ] || fail "no $zip (run ./release.sh)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$here/tools/check_deb.sh" "$(dpkg --print-architecture)" x86-64
# The arm64 program runs here under qemu's user emulation, which finds arm64's
# loader and C library where multiarch put them.
"$here/tools/check_deb.sh" arm64 "ARM aarch64" qemu-aarch64-static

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
# A 64-bit Windows GUI program, in either file's words: "PE32+ executable (GUI)
# x86-64" (Debian 12), "PE32+ executable for MS Windows 5.02 (GUI), x86-64" (13).
kind=$(file -b "$exe")
for word in 'PE32+ executable' '(GUI)' 'x86-64'; do
    [[ $kind == *"$word"* ]] || fail "brelvo.exe: $kind"
done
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
for name in "brelvo_${version}-1_" "brelvo_${version}-1_arm64.deb" "$(basename "$zip")"; do
    grep -qF "$name" "$here/README.md" || fail "README.md does not name $name"
done
echo "check_packages: every package as expected (version $version)"
