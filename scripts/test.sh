#!/usr/bin/env bash
# Every test: installs what is missing, builds, runs clang-tidy over src/, config/ and tests/, the
# native tests (plain and under AddressSanitizer + UndefinedBehaviorSanitizer), builds and checks
# the Debian package, then the front-end tests, the browser tests against the real server, and the
# desktop tests of the real window under Xvfb (one of them on the program of the package).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
cd "$here"

bash scripts/install-deps.sh

echo "== clang-format (src, config, tests, bench, fuzz)"
find src config tests bench fuzz -name node_modules -prune -o \( -name '*.cpp' -o -name '*.hpp' \) \
  -print0 | xargs -0 clang-format --dry-run -Werror

bash scripts/build.sh

echo "== clang-tidy (src, config, tests)"
bash scripts/tidy.sh

echo "== native tests"
ctest --test-dir build --output-on-failure -j "$jobs"
# ctest marks a skipped test without its reason; GoogleTest wrote the reason into ctest's log.
awk '/^skipped: /{why=$0} /^\[  SKIPPED \] [^ ]+ \(/{print $4 " " why}' build/Testing/Temporary/LastTest.log

echo "== Debian package (CPack, lintian, desktop-file-validate, appstreamcli)"
bash scripts/package.sh build
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)"
# The desktop tests start the program from this package, unpacked.
export TESSAVARON_DEB="$here/build/tessavaron_${version}_$(dpkg --print-architecture).deb"

echo "== native tests under ASan + UBSan (clang; also builds the fuzz targets)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTESSAVARON_SANITIZE=ON -DTESSAVARON_SHELL=OFF >/dev/null
ninja -C build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [[ -f web/package.json ]]; then
  echo "== front-end lint and tests"
  (cd web && npm run --silent lint && npm run --silent typecheck && npm test --silent)
fi
if [[ -f tests/browser/package.json ]]; then
  echo "== browser tests (headless Chromium against the real server)"
  (cd tests/browser && TESSAVARON_BUILD="$here/build" npm test --silent)
fi
if [[ -f tests/desktop/package.json ]]; then
  echo "== desktop tests (the real window under Xvfb)"
  (cd tests/desktop && TESSAVARON_BUILD="$here/build" xvfb-run -a -s "-screen 0 1600x1000x24" npm test --silent)
fi
echo "== all tests passed"
