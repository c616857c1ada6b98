#!/usr/bin/env bash
# The installed tree, as the Debian package lays it out: installs the build
# into a scratch DESTDIR and checks that every file the program and a desktop
# look for is where they look, and that the files are sound: the empty
# database passes `jet check`, the icons have the size of their folder, and
# the menu entry and the AppStream metadata pass their validators.
#
#   install_tree_test.sh BUILD_DIR PREFIX BINDIR DATADIR MANDIR SHARE_DIR PASSWORD
#
# SHARE_DIR is the folder compiled into the program as WAYBILL_SHARE_DIR.
set -uo pipefail

build=$1 prefix=$2 bindir=$3 datadir=$4 mandir=$5 share=$6 password=$7
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

failed=0 passed=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $what"
    failed=$((failed + 1))
  fi
}

if ! DESTDIR=$dest cmake --install "$build" >"$dest.log" 2>&1; then
  cat "$dest.log"
  rm -f "$dest.log"
  echo "0 passed, 1 failed"
  exit 1
fi
rm -f "$dest.log"
root=$dest$prefix

for program in waybill jet; do
  check "$program is installed in lib/waybill" test -x "$root/lib/waybill/$program"
  check "$bindir/$program is a relative link to it" \
    test "$(readlink "$root/$bindir/$program")" = "../lib/waybill/$program"
  check "$bindir/$program leads to the program" test "$root/$bindir/$program" -ef "$root/lib/waybill/$program"
  check "the manual page of $program" test -s "$root/$mandir/man1/$program.1"
done

# The program looks for its shared files in the folder it was compiled with.
check "the compiled-in share folder is the installed one" test -d "$dest$share"
check "the help" test -s "$dest$share/使用帮助.html"
check "the empty database passes jet check" \
  test "$("$root/lib/waybill/jet" check --password "$password" "$dest$share/data.mdb")" = ok
forms=$(find "$build/bin/forms" -name '*.jpg' | wc -l)
installed=$(find "$dest$share/forms" -name '*.jpg' | wc -l)
check "every drawn form ($forms) is installed (found $installed)" test "$forms" -gt 0 -a "$forms" = "$installed"

# An icon theme's NxN folder holds NxN pictures with transparency.
for side in 16 24 32 48 64 128 256; do
  png=$root/$datadir/icons/hicolor/${side}x${side}/apps/waybill.png
  check "the ${side}px icon is a ${side}x${side} RGBA PNG" /usr/bin/python3 - "$png" "$side" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(26)
side = int(sys.argv[2])
ok = head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
width, height, depth, colour = struct.unpack(">IIBB", head[16:26])
sys.exit(0 if ok and (width, height) == (side, side) and colour == 6 else 1)
PY
done

desktop=$root/$datadir/applications/com.cfkd.waybill.desktop
metainfo=$root/$datadir/metainfo/com.cfkd.waybill.metainfo.xml
check "the menu entry passes desktop-file-validate" desktop-file-validate "$desktop"
exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
check "the menu entry's command ($exec) is installed in $bindir" test -x "$root/$bindir/$exec"
check "the menu entry's icon ($icon) is in the icon theme" test -f "$root/$datadir/icons/hicolor/48x48/apps/$icon.png"
check "the AppStream metadata passes appstreamcli validate" \
  appstreamcli validate --no-net --no-color "$metainfo"
check "the AppStream metadata launches the menu entry" \
  grep -q '<launchable type="desktop-id">com.cfkd.waybill.desktop</launchable>' "$metainfo"

echo "$passed passed, $failed failed"
((failed == 0))
