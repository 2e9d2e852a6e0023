#!/usr/bin/env bash
# Checks the installable program: the menu entry and the AppStream data
# validate, CPack builds the .deb, lintian finds no error in it, and the
# program unpacked from it reports the help and fonts where the package and
# the font package put them and works in the per-user folder.
# Usage: check_package.sh BUILD_DIR PACKAGING_SOURCE_DIR
set -euo pipefail
BUILD=$1
SRC=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$SRC/example.tavola.Tavola.desktop"
appstreamcli validate --no-net "$SRC/example.tavola.Tavola.metainfo.xml"

cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; fail "cpack"; }
DEB=$(ls "$WORK"/out/tavola_*.deb)
dpkg-deb --info "$DEB"

# Errors fail the check; warnings are shown for the record.
lintian --fail-on error --tag-display-limit 0 "$DEB"

dpkg-deb -x "$DEB" "$WORK/root"
for f in usr/bin/tavola usr/share/tavola/pomoc.pdf usr/share/man/man1/tavola.1.gz \
         usr/share/applications/example.tavola.Tavola.desktop \
         usr/share/metainfo/example.tavola.Tavola.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/tavola.svg \
         usr/share/icons/hicolor/48x48/apps/tavola.png usr/share/doc/tavola/copyright; do
  [ -f "$WORK/root/$f" ] || fail "$f is not in the package"
done
grep -q '^Exec=tavola$' "$WORK/root/usr/share/applications/example.tavola.Tavola.desktop" ||
  fail "the menu entry does not start tavola"

# A fresh user: empty home, started from a folder without config.dat.
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/data"
mkdir -p "$HOME"
cd "$HOME"
TAVOLA="$WORK/root/usr/bin/tavola"
"$TAVOLA" --version >"$WORK/version.txt"
cat "$WORK/version.txt"
expect_line() {
  grep -qxF "$1" "$WORK/version.txt" || fail "--version lacks the line: $1"
}
expect_line "Tavola 1.0.0"
expect_line "Folder roboczy: $XDG_DATA_HOME/tavola"
expect_line "Pomoc: $WORK/root/usr/share/tavola/pomoc.pdf"
expect_line "Czcionki: /usr/share/fonts/truetype/freefont"
[ ! -e "$XDG_DATA_HOME/tavola" ] || fail "--version created the user folder"

"$TAVOLA" --help >"$WORK/help.txt"
grep -q '^Użycie: tavola' "$WORK/help.txt" || fail "--help is not the Polish usage"

# A backup from the command line works in the per-user folder too: with no
# settings there yet it says so and names that folder. The relative folder
# still means the one under the folder the command was given in.
mkdir "$HOME/kopie"
set +e
"$TAVOLA" --dump kopie >"$WORK/dump.out" 2>"$WORK/dump.err"
rc=$?
set -e
[ "$rc" -eq 1 ] || fail "--dump without settings ended with $rc"
grep -qF "Brak pliku config.dat w folderze $XDG_DATA_HOME/tavola" "$WORK/dump.err" ||
  fail "--dump did not look in the user folder: $(cat "$WORK/dump.err")"
[ "$(stat -c %a "$XDG_DATA_HOME/tavola")" = 700 ] || fail "the user folder is not private"
echo "package check passed: $(basename "$DEB")"
