#!/usr/bin/env bash
# Kills the report server daemon with SIGKILL, many rounds over one database:
# while clients save schemes (every scheme the daemon acknowledged must still
# be there), and while its runner produces reports (every job must end done
# exactly once with whole outputs, and two daemons on one database never run
# a job twice).
# Usage: scripts/crash-loop.sh [ROUNDS]   (default 100)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-100}"

source scripts/env.sh
cmake --preset debug >/dev/null
cmake --build --preset debug --target server_daemon_test reportcounterd halvexctl INSP12S
HALVEX_CRASH_LOOPS="$rounds" build/debug/bin/server_daemon_test \
  --gtest_filter='Daemon.SigkillWhileSavingLosesNoAcknowledgedScheme:Daemon.SigkillWhileJobsRunEndsEveryJobDoneOnceWithWholeOutputs'
