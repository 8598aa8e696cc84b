#!/bin/sh
# Runs a program that needs a display: as it is when there is one, else under a private Xvfb.
# Settings stay in memory, so tests never write the desktop's settings store.
export GSETTINGS_BACKEND="${GSETTINGS_BACKEND:-memory}"
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
