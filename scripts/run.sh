#!/usr/bin/env bash
# The main job. Installs what is missing, builds, and runs the host shell
# halvex with the inspection-report plug-in on the embedded default server
# (the report server in-process on SQLite in the workspace).
#
# On a desktop (DISPLAY or WAYLAND_DISPLAY set) it opens halvex on the
# workspace ($HALVEX_HOME, else ~/.local/share/halvex; created on the first
# run). Without a display it runs the demo session scripts/demo/insp12.jsonl
# on a fresh workspace of its own, then prints the session's transcript, the
# jobs the report server stored and the text of the report produced.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/env.sh
cmake --preset debug >/dev/null
cmake --build --preset debug
bin=build/debug/bin

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  unset QT_QPA_PLATFORM
  exec "$bin/halvex" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
"$bin/halvex" init --home "$home"
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="$home/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

echo
echo "== The demo session (scripts/demo/insp12.jsonl): its transcript"
# The offscreen platform's notes about window hints are noise here.
QT_LOGGING_RULES='qt.qpa.*=false' \
  "$bin/halvex" --home "$home" --script scripts/demo/insp12.jsonl 2> >(grep -v 'This plugin does not support' >&2)

echo
echo "== The jobs the report server stored"
"$bin/halvexctl" jobs list --home "$home"

report=$(find "$home" -name '*.pdf' -print -quit)
if [[ -n "$report" ]]; then
  echo
  echo "== The one-time job's report, as produced by the runner ($(basename "$report")), its first page as text"
  # sed reads to the end, so the pipe never breaks under pipefail.
  pdftotext -layout -l 1 "$report" - | sed -n '/[^[:space:]]/p' | sed -n '1,40p'
fi
