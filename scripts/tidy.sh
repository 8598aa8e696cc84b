#!/usr/bin/env bash
# clang-tidy (the checks in .clang-tidy) over every translation unit of src/, config/ and tests/,
# one file a job, against the compile commands of build/ (scripts/build.sh makes them). Any
# finding fails; only the files with findings are printed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# TIDY_JOBS overrides the number of jobs, for a shared machine.
jobs="${TIDY_JOBS:-$(nproc)}"
database="$here/build/compile_commands.json"
if [[ ! -f "$database" ]]; then
  echo "tidy: no $database; build first (scripts/build.sh)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/logs"

# The sources come from the database rather than the tree, so each is checked with the flags it is
# built with.
python3 - "$database" "$here" >"$work/files" <<'EOF'
import json, sys
root = sys.argv[2].rstrip("/") + "/"
files = {entry["file"] for entry in json.load(open(sys.argv[1]))}
for file in sorted(files):
    if file.startswith((root + "src/", root + "config/", root + "tests/")):
        sys.stdout.write(file + "\0")
EOF
if [[ ! -s "$work/files" ]]; then
  echo "tidy: $database lists no source of src/, config/ or tests/" >&2
  exit 1
fi

# A file's log is kept only when clang-tidy fails on it (a finding, or a file it cannot compile).
status=0
xargs -0 -n 1 -P "$jobs" bash -c '
  log="$1/$(echo "$3" | tr / _).log"
  clang-tidy-14 -p "$2" --quiet --warnings-as-errors="*" "$3" >"$log" 2>&1 && rm -f "$log"
  exit 0' _ "$work/logs" "$here/build" <"$work/files" || status=$?

if compgen -G "$work/logs/*.log" >/dev/null; then
  cat "$work"/logs/*.log
  echo "tidy: findings in $(find "$work/logs" -name '*.log' | wc -l) file(s)" >&2
  exit 1
fi
if ((status)); then
  echo "tidy: xargs failed ($status)" >&2
  exit 1
fi
