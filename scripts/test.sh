#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
# Usage: scripts/test.sh [debug|asan]   (default: debug)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"

bash scripts/setup.sh
source scripts/env.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" -j2 && exit 0

# LeakSanitizer stops the process with a ptrace'd tracer after the test has
# run; on a busy machine that tracer now and then dies by itself ("Tracer caught
# signal 11") and the test fails although it passed. Only when every failure is
# of that kind are the failed tests run once more; any other failure stands.
[[ "$preset" == asan ]] || exit 1
log="build/$preset/Testing/Temporary"
only_tracer_deaths=$(awk '
    FNR == NR { split($0, f, ":"); failed[f[1]] = 1; next }
    match($0, /^[0-9]+\/[0-9]+ Testing: /) { split($0, n, "/"); current = n[1] + 0 }
    /LeakSanitizer has encountered a fatal error/ { tracer[current] = 1 }
    END { for (t in failed) if (!tracer[t + 0]) { print "no"; exit } print "yes" }
' "$log/LastTestsFailed.log" "$log/LastTest.log")
[[ "$only_tracer_deaths" == yes ]] || exit 1
echo "Running again the tests whose leak check died on its own:"
ctest --preset "$preset" --rerun-failed --output-on-failure
