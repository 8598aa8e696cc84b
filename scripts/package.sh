#!/usr/bin/env bash
# Builds the Debian package from a build folder (scripts/build.sh makes build/) and checks it as
# Debian's tools do: lintian finds no error, and the packaged desktop entry and AppStream file
# validate. Prints the package's path and size.
#   bash scripts/package.sh [build-dir]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
[[ -f "$build/CPackConfig.cmake" ]] || { echo "package: no $build/CPackConfig.cmake; build first" >&2; exit 1; }

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/tessavaron_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >"$build/cpack.log") ||
  { cat "$build/cpack.log" >&2; exit 1; }
[[ -f "$deb" ]] || { echo "package: cpack made no $deb" >&2; cat "$build/cpack.log" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/unpacked"

echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb -f "$deb" Depends | sed 's/^/package: Depends: /'
# Warnings and notes are shown; an error fails the step.
lintian --fail-on error --tag-display-limit 0 "$deb"
desktop-file-validate "$work"/unpacked/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/unpacked/usr/share/metainfo/*.metainfo.xml
echo "package: lintian, desktop-file-validate and appstreamcli passed"
