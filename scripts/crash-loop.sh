#!/usr/bin/env bash
# Kills the report server daemon with SIGKILL while clients save schemes, many
# rounds over one database, and checks after each round that every scheme the
# daemon acknowledged is still there.
# Usage: scripts/crash-loop.sh [ROUNDS]   (default 500)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-500}"

source scripts/env.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target server_daemon_test reportcounterd halvexctl
HALVEX_CRASH_LOOPS="$rounds" build/debug/bin/server_daemon_test \
  --gtest_filter='Daemon.SigkillWhileSavingLosesNoAcknowledgedScheme'
