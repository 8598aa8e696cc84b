#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12, only what is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git clang-14 lld-14 libclang-rt-14-dev
  clang-format clang-tidy clang-tidy-14
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  # Narration in the web view: capture (pulsesrc), the recorder's MP4 muxer and AAC encoder
  # (voaacenc, and the transcoder library, both from "bad"; with GStreamer 1.22 the engine records
  # MP4 only), and decoding of recorded takes for playback and joining (avdec_aac).
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  libboost1.81-dev nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libbrotli-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  chromium xvfb xauth dbus-x11 imagemagick python3 curl
  minisign x11-utils xclip
  # The desktop tests type keys on the display for a page that no longer answers the driver.
  xdotool
  wrk
  # The Debian package: CPack's dpkg-shlibdeps and the checks of what it packs.
  dpkg-dev file lintian desktop-file-utils appstream
)
missing=()
# Node.js may come from elsewhere than Debian (its own package carries npm); only a machine
# without npm gets Debian's.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages of each JavaScript project, from its lock file; nothing downloads a browser.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1
for project in web tests/browser tests/desktop; do
  dir="$here/$project"
  [[ -f "$dir/package.json" ]] || continue
  stamp="$dir/node_modules/.installed-lock"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
