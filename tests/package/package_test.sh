#!/usr/bin/env bash
# Makes the Debian package from the build folder, unpacks it into a folder of its own (no root
# rights needed) and checks what it holds: its files, its declared dependencies, the validity
# of its desktop entry and AppStream metadata, and that the unpacked program runs and states
# the version the build declares. That the unpacked program finds its credential helper beside
# it, and asks through it for a fetch's credentials, is shown by the program test
# CredentialPrompt.TheUnpackedPackagesProgramAsksForTheCredentialsOfAFetch, which makes and
# unpacks the package the same way.
set -euo pipefail
build="$1"
version="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack could not make the package"; }
package="$(ls "$work"/out/corvane_*.deb)"
[ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "the package's version is not $version"

depends="$(dpkg-deb -f "$package" Depends)"
for needed in "git (>= 1:2.36)" libqt6core6 libqt6widgets6 libqt6pdf6 libzip4 libssl3 qt6-qpa-plugins; do
    case "$depends" in
        *"$needed"*) ;;
        *) fail "the package does not depend on $needed: $depends" ;;
    esac
done
[ "$(dpkg-deb -f "$package" Suggests)" = "git-lfs" ] || fail "git-lfs is not suggested"

root="$work/root"
dpkg-deb -x "$package" "$root"
expected="./usr/bin/corvane
./usr/bin/corvane-askpass
./usr/bin/corvane-pdf-probe
./usr/lib/corvane/corvane-pdf.so
./usr/lib/corvane/corvane-web.so
./usr/share/applications/org.corvane.Corvane.desktop
./usr/share/icons/hicolor/scalable/apps/org.corvane.Corvane.svg
./usr/share/metainfo/org.corvane.Corvane.metainfo.xml"
files="$(cd "$root" && find . -type f | LC_ALL=C sort)"
[ "$files" = "$expected" ] || fail "the package holds other files than expected:
$files"
for helper in corvane-askpass corvane-pdf-probe; do
    [ -x "$root/usr/bin/$helper" ] || fail "the helper $helper is not executable"
done
# The program finds its libraries only there, and loads each only when it is first used.
for library in corvane-pdf:libQt6Pdf corvane-web:libQt6Network; do
    file="${library%%:*}.so"
    needed="${library##*:}"
    readelf -d "$root/usr/bin/corvane" | grep -q "$needed" && fail "the program itself needs $needed"
    readelf -d "$root/usr/lib/corvane/$file" | grep -q "$needed" || fail "$file does not need $needed"
done

desktop-file-validate "$root/usr/share/applications/org.corvane.Corvane.desktop" ||
    fail "the desktop entry is not valid"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.corvane.Corvane.metainfo.xml" ||
    fail "the AppStream metadata is not valid"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.corvane.Corvane.metainfo.xml" ||
    fail "the AppStream metadata does not name version $version"

printed="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME="$work/home" \
    XDG_CONFIG_HOME="$work/config" "$root/usr/bin/corvane" --version)"
[ "$printed" = "Corvane $version" ] || fail "the unpacked program printed: $printed"
[ ! -e "$work/config" ] || fail "--version wrote into the configuration folder"
echo "The package $(basename "$package") holds the program, its helpers, its libraries and its metadata."
