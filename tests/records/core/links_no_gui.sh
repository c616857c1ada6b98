#!/bin/sh
# Fails when one of the programs given loads Qt Widgets or Qt Gui.
status=0
for program in "$@"; do
  libraries=$(ldd "$program") || { echo "ldd failed on $program"; exit 1; }
  if echo "$libraries" | grep -E 'libQt6(Widgets|Gui)'; then
    echo "$program loads the libraries above"
    status=1
  fi
done
exit $status
