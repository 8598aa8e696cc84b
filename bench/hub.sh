#!/usr/bin/env bash
# The presentation hub of a build on its own, for a WebSocket load generator: the test server
# (the real command bridge and server) presenting a generated 200-slide deck on PORT until the
# script is stopped. The script's process becomes the server, so its PID is the server's.
#   bash bench/hub.sh BUILD_DIR PORT
set -euo pipefail
build="${1:?usage: hub.sh BUILD_DIR PORT}"
port="${2:?usage: hub.sh BUILD_DIR PORT}"
server="$build/tessavaron_test_server"
[[ -x "$server" ]] || { echo "no $server: build first" >&2; exit 1; }

deck_dir="$(mktemp -d "${TMPDIR:-/tmp}/tessavaron-hub-XXXXXX")"
deck="$deck_dir/deck.html"
{
  printf '<html><head><meta name="generator" content="tessavaron"></head><body>'
  for i in $(seq 1 200); do printf '<div class="slide">%d</div>' "$i"; done
  printf '</body></html>'
} >"$deck"

# The server reads commands until its input ends: one start, then an input held open for as long
# as this process (which exec turns into the server) lives.
exec "$server" < <(
  printf '{"id":1,"cmd":"start_presentation","args":{"filePath":"%s","port":%s}}\n' "$deck" "$port"
  tail --pid=$$ -f /dev/null >/dev/null || true
  rm -rf "$deck_dir"
)
