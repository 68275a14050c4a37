#!/usr/bin/env bash
# Makes the Debian package from the build folder, unpacks it into a folder of its own (no root
# rights needed) and checks what it holds: its files, its declared dependencies, the validity
# of its desktop entry and AppStream metadata, its manual page, and that the unpacked program
# runs and states the version the build declares. Where Debian's lintian is installed (the test
# tools of scripts/install-deps hold it), lintian checks the package and must find no error. That the unpacked program finds its credential helper beside
# it, and asks through it for a fetch's credentials, is shown by the program test
# CredentialPrompt.TheUnpackedPackagesProgramAsksForTheCredentialsOfAFetch, which makes and
# unpacks the package the same way.
set -euo pipefail
build="$1"
version="$2"
# Where the private libraries are installed, below /usr.
libraries="$3"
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
for needed in "git (>= 1:2.36)" libqt6core6 libqt6widgets6 libqt6svg6 libqt6pdf6 libzip4 libssl3 \
    shared-mime-info; do
    case "$depends" in
        *"$needed"*) ;;
        *) fail "the package does not depend on $needed: $depends" ;;
    esac
done
# Each dependency once. The X11 platform plugin comes with Qt's GUI library; the package of
# Qt's other platform plugins (VNC, touch input) is of no use to the program.
repeated="$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort | uniq -d)"
[ -z "$repeated" ] || fail "the package names a dependency more than once: $repeated"
case "$depends" in
    *qt6-qpa-plugins*) fail "the package depends on qt6-qpa-plugins, which the program never loads" ;;
esac
[ "$(dpkg-deb -f "$package" Recommends)" = \
    "qt6-image-formats-plugins, qt6-wayland, qt6-translations-l10n" ] ||
    fail "the package does not recommend the image formats, the Wayland plugin and Qt's translations"
[ "$(dpkg-deb -f "$package" Suggests)" = "git-lfs" ] || fail "git-lfs is not suggested"
maintainer="$(dpkg-deb -f "$package" Maintainer)"
[[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] ||
    fail "the Maintainer is not a name and an address: $maintainer"
# No maintainer scripts: the private libraries are off the linker's path, so ldconfig has
# nothing to learn of them.
dpkg-deb --ctrl-tarfile "$package" | tar -t | grep -Eq '(postinst|postrm|triggers)$' &&
    fail "the package has maintainer scripts or triggers"

root="$work/root"
dpkg-deb -x "$package" "$root"
expected="./usr/bin/corvane
./usr/$libraries/corvane-web.so
./usr/libexec/corvane/corvane-askpass
./usr/libexec/corvane/corvane-pdf-probe
./usr/share/applications/org.corvane.Corvane.desktop
./usr/share/doc/corvane/changelog.gz
./usr/share/doc/corvane/copyright
./usr/share/icons/hicolor/scalable/apps/org.corvane.Corvane.svg
./usr/share/man/man1/corvane.1.gz
./usr/share/metainfo/org.corvane.Corvane.metainfo.xml"
files="$(cd "$root" && find . -type f | LC_ALL=C sort)"
[ "$files" = "$expected" ] || fail "the package holds other files than expected:
$files"
for helper in corvane-askpass corvane-pdf-probe; do
    [ -x "$root/usr/libexec/corvane/$helper" ] || fail "the helper $helper is not executable"
done
# The program finds its library only there, and loads it only when it is first used; Qt Pdf is
# only its PDF helper's.
readelf -d "$root/usr/bin/corvane" | grep -q libQt6Pdf && fail "the program itself needs libQt6Pdf"
readelf -d "$root/usr/libexec/corvane/corvane-pdf-probe" | grep -q libQt6Pdf ||
    fail "corvane-pdf-probe does not need libQt6Pdf"
for library in corvane-web:libQt6Network; do
    file="${library%%:*}.so"
    needed="${library##*:}"
    readelf -d "$root/usr/bin/corvane" | grep -q "$needed" && fail "the program itself needs $needed"
    readelf -d "$root/usr/$libraries/$file" | grep -q "$needed" || fail "$file does not need $needed"
done

# Shipped without symbols, and each library linked against the C library it calls.
for file in usr/bin/corvane usr/libexec/corvane/corvane-askpass usr/libexec/corvane/corvane-pdf-probe \
    "usr/$libraries/corvane-web.so"; do
    readelf -S "$root/$file" | grep -Eq '\.(symtab|debug_)' && fail "$file is not stripped"
    readelf -d "$root/$file" | grep -q 'Shared library: \[libc\.so' || fail "$file is not linked against libc"
done

# The manual page lists the options `corvane --help` prints.
manual="$(zcat "$root/usr/share/man/man1/corvane.1.gz")"
for option in '\-\-help' '\-\-version' '\-CORVANE_REPOSITORY_PATH'; do
    grep -qF -- "$option" <<<"$manual" || fail "the manual page does not name $option"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
    "$root/usr/share/doc/corvane/copyright" || fail "the copyright file is not in Debian's format"
zcat "$root/usr/share/doc/corvane/changelog.gz" | head -1 | grep -qF "corvane ($version)" ||
    fail "the changelog does not start with version $version"

desktop-file-validate "$root/usr/share/applications/org.corvane.Corvane.desktop" ||
    fail "the desktop entry is not valid"
appstreamcli validate "$root/usr/share/metainfo/org.corvane.Corvane.metainfo.xml" ||
    fail "the AppStream metadata is not valid"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.corvane.Corvane.metainfo.xml" ||
    fail "the AppStream metadata does not name version $version"

printed="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME="$work/home" \
    XDG_CONFIG_HOME="$work/config" "$root/usr/bin/corvane" --version)"
[ "$printed" = "Corvane $version" ] || fail "the unpacked program printed: $printed"
[ ! -e "$work/config" ] || fail "--version wrote into the configuration folder"

if command -v lintian >/dev/null; then
    # Pedantic: every tag but the experimental ones. Its whole report is printed.
    lintian --pedantic --tag-display-limit 0 "$package" >"$work/lintian.log" 2>&1 || true
    cat "$work/lintian.log"
    grep -q '^E: ' "$work/lintian.log" && fail "lintian finds errors in the package"
    for tag in no-copyright-file no-changelog malformed-contact unstripped-binary-or-object \
        library-not-linked-against-libc maintscript-calls-ldconfig \
        package-has-unnecessary-activation-of-ldconfig-trigger \
        extended-description-line-too-long no-manual-page; do
        grep -q " $tag" "$work/lintian.log" && fail "lintian reports $tag"
    done
    echo "lintian finds no error in the package."
else
    echo "lintian is not installed: the package was not checked by it (scripts/test installs it)."
fi
echo "The package $(basename "$package") holds the program, its helpers, its libraries and its metadata."
