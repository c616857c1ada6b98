#!/usr/bin/env bash
# Runs a command on a display of its own with a real window manager: Xvfb
# and openbox, so that what a desktop decides about windows (frames, which
# title-bar buttons, resizing, placement) is what the command sees.
#
#   [SCREEN=WIDTHxHEIGHTxDEPTH] with-openbox.sh COMMAND [ARGS...]
#
# Without Xvfb or openbox it ends with 77, which ctest counts as skipped.
set -euo pipefail

for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "with-openbox.sh: $tool is not installed" >&2; exit 77; }
done

# A display of its own: Xvfb picks a free number itself and writes it to
# the file (choosing one by its lock file raced with a server still ending).
numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${SCREEN:-1280x1024x24}" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
xvfb=$!
wm=
cleanup() {
  [[ -n $wm ]] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$numberfile"
}
trap cleanup EXIT
for _ in $(seq 200); do [[ -s $numberfile ]] && break; sleep 0.05; done
[[ -s $numberfile ]] || { echo "with-openbox.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$numberfile")

for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.05; done
# openbox has taken over once the window the root names as the window
# manager's own says it is openbox; without it the checks would judge a
# display with no window manager.  Now and then an openbox started right
# after the previous run's never takes over: it is started again.
openbox_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p')
  [[ -n $check ]] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}
ready=
for _attempt in 1 2 3; do
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    if openbox_ready; then
      ready=1
      break
    fi
    sleep 0.05
  done
  [[ -n $ready ]] && kill -0 "$wm" 2>/dev/null && break
  ready=
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
done
if [[ -z $ready ]]; then
  echo "with-openbox.sh: openbox did not take over display $DISPLAY" >&2
  exit 1
fi

QT_QPA_PLATFORM=xcb "$@"
