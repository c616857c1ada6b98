#!/usr/bin/env bash
# The install test: puts the Debian package into a fresh Debian 12 and uses it as a shop would.
#
#   tools/package-test.sh [ROOT]        (or WAYBILL_TEST_ROOT=ROOT tools/package-test.sh)
#
# ROOT is a Debian 12 root made by `debootstrap --variant=minbase bookworm`. An existing ROOT is
# reused (the test installs packages and the user `shop` into it); a ROOT that does not exist
# yet is made there and kept for the next run; without ROOT one is made in /var/tmp and removed
# afterwards. The package is the newest build/waybill_*.deb (tools/package.sh), or WAYBILL_DEB.
#
# In the root, as the ordinary user `shop`, the test starts waybill on a display of its own and
# closes its main window, imports an .xls of orders, prints a waybill into a PDF, checks the
# database with jet, then removes the package and checks that the user's records stayed.
# Every step runs even when one before it failed; the last line says PASS or FAIL, and the
# exit status is non-zero on failure. Run as root (chroot, mount).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
repo=$PWD
started=$SECONDS
readonly password=531864297305 # the program's database password (records/jetfile/JetSchema.h)

die() {
  echo "package test: FAIL: $*"
  exit 1
}
((EUID == 0)) || die "run as root: the test uses chroot and mount"

deb=${WAYBILL_DEB:-$(ls -t "$repo"/build/waybill_*.deb 2>/dev/null | head -n 1)}
[[ -f $deb ]] || die "no package: run tools/package.sh first, or set WAYBILL_DEB"
deb=$(realpath "$deb")

# What the host needs: debootstrap to make a root, xlwt to write the orders.
export DEBIAN_FRONTEND=noninteractive
missing=()
for pkg in debootstrap python3-xlwt; do
  dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed || missing+=("$pkg")
done
if ((${#missing[@]})); then
  echo "package test: installing ${missing[*]}"
  apt-get update -q && apt-get install -y -q "${missing[@]}" || die "cannot install ${missing[*]}"
fi

root=${1:-${WAYBILL_TEST_ROOT:-}}
scratch=$(mktemp -d /tmp/waybill-package-test.XXXXXX)
temporary_root=
if [[ -z $root ]]; then
  root=$(mktemp -d /var/tmp/waybill-root.XXXXXX)
  temporary_root=1
fi
mkdir -p "$root"
root=$(realpath "$root")
# A root's / must let every user through (mktemp makes its folder 0700).
chmod 755 "$root"

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  rm -rf "$scratch"
  # Never remove a root that still has something mounted in it: that would reach the host's
  # /dev or /proc.
  if [[ -n $temporary_root ]] && ! findmnt -R -n -o TARGET "$root" 2>/dev/null | grep -q .; then
    rm -rf "$root"
  fi
}
trap cleanup EXIT

if [[ ! -x $root/usr/bin/apt-get ]]; then
  echo "package test: making a Debian 12 root in $root (about a minute)"
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$scratch/debootstrap.log" 2>&1 || {
    tail -n 20 "$scratch/debootstrap.log"
    die "debootstrap"
  }
fi

# The root reaches the archive as this machine does: its sources, the apt settings that say how
# to fetch (proxies, date checks), name service and CA certificates.
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
for conf in /etc/apt/apt.conf.d/*; do
  grep -q 'Acquire::' "$conf" 2>/dev/null && cp "$conf" "$root/etc/apt/apt.conf.d/"
done
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
[[ -f /etc/ssl/certs/ca-certificates.crt ]] &&
  install -D -m 644 /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
# No services start inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mount -t proc proc "$root/proc" && mounted+=("$root/proc") || die "mount proc"
mount --bind /dev "$root/dev" && mounted+=("$root/dev") || die "mount /dev"
mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts") || die "mount /dev/pts"
if mountpoint -q /dev/shm; then
  mount --bind /dev/shm "$root/dev/shm" && mounted+=("$root/dev/shm") || die "mount /dev/shm"
fi

in_root() { # in_root COMMAND...: as root inside the root
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
as_shop() { # as_shop SCRIPT: a login shell of the user shop inside the root, in its home
  in_root runuser -l shop -c "export LANG=C.UTF-8; $1"
}

passed=() failed=()
step() { # step NAME COMMAND...: runs a step, its output indented, and records the result
  local name=$1
  shift
  echo "--- $name"
  if "$@" 2>&1 | sed 's/^/    /'; then
    echo "    ok"
    passed+=("$name")
  else
    echo "    FAILED"
    failed+=("$name")
  fi
}

install_package() {
  cp "$deb" "$root/tmp/"
  local name
  name=$(basename "$deb")
  # A reused root: the package leaves first, so that its dependencies are resolved as new.
  if in_root dpkg-query -W -f='${db:Status-Status}' waybill 2>/dev/null | grep -qx installed; then
    in_root apt-get purge -y -q waybill >/dev/null || return 1
  fi
  in_root apt-get update -q >/dev/null || return 1
  in_root apt-get install -y -q --no-install-recommends "/tmp/$name" || return 1
  # What the test itself uses: a display, a way to find and click the window, a PDF reader.
  in_root apt-get install -y -q --no-install-recommends xvfb xauth xdotool x11-utils poppler-utils >/dev/null
}
if ! install_package >"$scratch/install.log" 2>&1; then
  tail -n 30 "$scratch/install.log"
  die "apt-get install ./$(basename "$deb") in the Debian 12 root"
fi
echo "--- apt-get install ./$(basename "$deb"): ok"

installed_files() {
  local file
  for file in /usr/bin/waybill /usr/bin/jet /usr/share/waybill/使用帮助.html /usr/share/waybill/data.mdb \
    /usr/share/applications/com.cfkd.waybill.desktop /usr/share/icons/hicolor/48x48/apps/waybill.png; do
    in_root test -e "$file" || {
      echo "missing: $file"
      return 1
    }
  done
  local answer
  answer=$(in_root jet check --password "$password" /usr/share/waybill/data.mdb) || return 1
  echo "jet check /usr/share/waybill/data.mdb: $answer"
  [[ $answer == ok ]]
}
step "the installed files are there and the empty database is sound" installed_files

# A new ordinary user, every run.
in_root userdel -r shop >/dev/null 2>&1 || true
in_root useradd -m -s /bin/bash shop || die "useradd shop"

# The X servers' socket folder, which Xvfb, started by shop, expects to belong to root.
in_root install -d -m 1777 /tmp/.X11-unix

# The main window on a display of its own: found by its class, then closed by its own close
# picture (the top right corner of the frameless window) as a person would; the program must
# then end by itself with status 0.
cat >"$root/tmp/window-test.sh" <<'SCRIPT'
set -u
rm -f ~/display
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>~/display 2>/dev/null &
xvfb=$!
for _ in $(seq 300); do [ -s ~/display ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 ~/display)
timeout 120 waybill >~/window.log 2>&1 &
program=$!
status=1
main=
for window in $(timeout 60 xdotool search --sync --onlyvisible --classname '^waybill$'); do
  name=$(xdotool getwindowname "$window")
  width=$(xwininfo -id "$window" | sed -n 's/^ *Width: //p')
  echo "window $window: \"$name\", $width px wide"
  case $name in *晨帆快递单打印软件*) [ "$width" -ge 900 ] && main=$window ;; esac
done
if [ -n "$main" ]; then
  xdotool mousemove --window "$main" 974 14 click 1
  wait "$program"
  status=$?
  echo "the program ended with status $status after its close picture was clicked"
else
  echo "no main window appeared"
  kill "$program" 2>/dev/null
  wait "$program"
fi
sed 's/^/program: /' ~/window.log
kill "$xvfb"
exit "$status"
SCRIPT
step "waybill shows its main window and closes it" as_shop "bash /tmp/window-test.sh"

# With WAYBILL_MENU_SCREENSHOT=OUT.png: the program as a user starts it from the desktop menu,
# its menu entry launched by gio on a display with openbox, pictured for the README.
if [[ -n ${WAYBILL_MENU_SCREENSHOT:-} ]]; then
  in_root apt-get install -y -q --no-install-recommends openbox x11-apps libglib2.0-bin procps >/dev/null ||
    die "installing openbox for the screenshot"
  cat >"$root/tmp/menu-shot.sh" <<'SCRIPT'
set -u
rm -f ~/display ~/menu.xwd
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>~/display 2>/dev/null &
xvfb=$!
for _ in $(seq 300); do [ -s ~/display ] && break; sleep 0.1; done
export DISPLAY=:$(head -n 1 ~/display)
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
for _ in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
gio launch /usr/share/applications/com.cfkd.waybill.desktop >/dev/null 2>&1 &
timeout 60 xdotool search --sync --onlyvisible --classname '^waybill$' >/dev/null
sleep 2
xwd -root -silent >~/menu.xwd
status=$?
pkill -u "$(id -u)" -x waybill
kill "$wm" "$xvfb"
exit "$status"
SCRIPT
  step "the menu entry starts waybill (screenshot)" as_shop "bash /tmp/menu-shot.sh"
  convert "xwd:$root/home/shop/menu.xwd" "$WAYBILL_MENU_SCREENSHOT" || failed+=("screenshot")
fi

# The orders are written on the host (xlwt, as Excel or WPS would write them) and handed to shop.
/usr/bin/python3 "$repo/tests/records/make_orders.py" "$scratch" >/dev/null || die "make_orders.py"
install -m 644 -o "$(in_root id -u shop)" -g "$(in_root id -g shop)" "$scratch/orders.xls" "$root/home/shop/orders.xls"

step "waybill import orders.xls" as_shop "waybill import orders.xls"

print_one() {
  as_shop "rm -f /tmp/one.pdf; waybill print --window TDdForm --template 1 --pdf /tmp/one.pdf" || return 1
  local pages
  pages=$(in_root pdfinfo /tmp/one.pdf | sed -n 's/^Pages: *//p')
  echo "pdfinfo /tmp/one.pdf: $pages page(s)"
  [[ $pages == 1 ]]
}
step "waybill print --window TDdForm --template 1 --pdf /tmp/one.pdf gives 1 page" print_one

check_records() {
  local answer
  answer=$(as_shop "jet check --password $password ~/.local/share/waybill/data.mdb") || return 1
  echo "jet check ~/.local/share/waybill/data.mdb: $answer"
  [[ $answer == ok ]]
}
step "jet check ~/.local/share/waybill/data.mdb says ok" check_records

remove_package() {
  in_root apt-get remove -y -q waybill >/dev/null || return 1
  if in_root test -e /usr/bin/waybill; then
    echo "/usr/bin/waybill is still there"
    return 1
  fi
  if ! in_root test -f /home/shop/.local/share/waybill/data.mdb; then
    echo "the user's data.mdb is gone"
    return 1
  fi
  echo "the program is gone, /home/shop/.local/share/waybill/data.mdb stays"
}
step "apt-get remove waybill keeps the user's records" remove_package

echo "package test: took $((SECONDS - started)) s"
if ((${#failed[@]})); then
  echo "package test: FAIL: ${#failed[@]} of $((${#passed[@]} + ${#failed[@]})) steps failed:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo "package test: PASS: all ${#passed[@]} steps"
