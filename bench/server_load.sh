#!/usr/bin/env bash
# Load on the presentation server: 64 connections for a while against the deck page of a 1 MB
# deck, one slide page and one deck file, printing requests per second and latency percentiles.
# Runs the real command bridge, parser and server through the test server program.
#   bash bench/server_load.sh [build-dir] [seconds]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
seconds="${2:-10}"
server="$build/tessavaron_test_server"
[[ -x "$server" ]] || { echo "no $server: build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT

# A deck of about 1 MB: eight slides of filler text, and a picture in its assets folder.
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
filler = ("Lorem ipsum dolor sit amet, consectetur adipiscing elit. " * 40 + "\n")
slides = []
for i in range(8):
    body = filler * 55
    slides.append(f'<div class="slide"><h1>Slide {i}</h1><p>{body}</p></div>')
deck = ('<!DOCTYPE html><html><head><meta name="generator" content="tessavaron">'
        '<style>.slide{display:none}</style></head><body><div class="deck">'
        + "\n".join(slides) + '</div></body></html>')
open(os.path.join(work, "deck.html"), "w").write(deck)
os.makedirs(os.path.join(work, "assets"))
open(os.path.join(work, "assets", "x.png"), "wb").write(b"\x89PNG\r\n\x1a\n" + os.urandom(48 * 1024))
print(f"deck: {len(deck)} bytes", file=sys.stderr)
PY

coproc SERVER { "$server"; }
server_pid=$SERVER_PID
printf '{"id":1,"cmd":"start_presentation","args":{"filePath":"%s","port":0}}\n' "$work/deck.html" >&"${SERVER[1]}"
read -r reply <&"${SERVER[0]}"
port="$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' <<<"$reply")"
[[ -n "$port" ]] || { echo "start failed: $reply" >&2; exit 1; }

for target in / /slide/3 /slides/assets/x.png; do
  echo "== GET $target (64 connections, ${seconds}s)"
  wrk -t4 -c64 -d"${seconds}s" --latency "http://127.0.0.1:$port$target" |
    grep -E "Requests/sec|Transfer/sec|^ +(50|75|90|99)%|Non-2xx|Socket errors"
done
