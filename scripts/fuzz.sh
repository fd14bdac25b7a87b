#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers) and runs one for a given time.
# Usage: scripts/fuzz.sh TARGET [SECONDS]   e.g. scripts/fuzz.sh fuzz_ini 60
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:?usage: scripts/fuzz.sh TARGET [SECONDS]}"
seconds="${2:-60}"

bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "$target"

# Seeds live in fuzz/corpus/<name>; what the fuzzer finds stays in the build.
name="${target#fuzz_}"
corpus="build/fuzz/corpus/$name"
mkdir -p "$corpus"
seeds=()
[ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
"build/fuzz/bin/$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}"
