#!/bin/sh
# Runs a program that needs a display: as it is when there is one, else under a private Xvfb.
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
