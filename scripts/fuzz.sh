#!/usr/bin/env bash
# Builds the frame decoder's fuzz target with clang (libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) in build/fuzz and runs it for a given time.
# Usage: scripts/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALVEX_BUILD_FUZZ=ON -DHALVEX_BUILD_TESTS=OFF -DHALVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz --target fuzz_frame_decoder

corpus=build/fuzz/corpus/frame_decoder
mkdir -p "$corpus"
# Seeds: a Hello, a Call with a nested array, an Answer and a Fault.
printf '\x01HVXW\x01\x00\x05\x00\x00\x00Hello' >"$corpus/hello"
printf '\x03\x01\x00\x00\x00M\x01\x00\x00\x00\x09\x01\x00\x00\x00\x00\x01\x00\x00\x00\x07\x01\x00\x00\x00a\x02\x05\x00\x00\x00\x00\x00\x00\x00' >"$corpus/call"
printf '\x04\x05\x01\x00\x00\x00\x00\x06\xa8\x03\x00\x00\x02\x00\x00\x00\xb1\xa8' >"$corpus/answer"
printf '\x05\x03\x00\x00\x00err' >"$corpus/fault"

build/fuzz/bin/fuzz_frame_decoder -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "$corpus"
