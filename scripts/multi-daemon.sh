#!/usr/bin/env bash
# Four report server daemons on one PostgreSQL database (a private server the
# test starts), 8 clients making mixed calls (submit, save, rename, delete,
# list), one daemon killed with SIGKILL every few seconds: no error reaches a
# client, every acknowledged scheme and job is kept, job identifications are
# unique and without gaps per day, and every job due runs exactly once.
# Usage: scripts/multi-daemon.sh [CALLS_PER_CLIENT] [KILL_EVERY_MS]   (default 10000 2000)
set -euo pipefail
cd "$(dirname "$0")/.."
calls="${1:-10000}"
every="${2:-2000}"

source scripts/env.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target server_multidaemon_test reportcounterd INSP12S
TZ=Europe/Kyiv LC_ALL=C.UTF-8 HALVEX_MULTIDAEMON_CALLS="$calls" HALVEX_MULTIDAEMON_KILL_MS="$every" \
  build/debug/bin/server_multidaemon_test
