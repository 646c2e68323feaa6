#!/usr/bin/env bash
# Builds the table reader with libFuzzer and the address and undefined-behaviour
# sanitizers, then fuzzes it for a bounded time.
# Usage: run_fuzz.sh <source dir> <output dir> [seconds]
set -euo pipefail
SRC=$1
OUT=$2
SECONDS_TO_RUN=${3:-${KOVRIN_FUZZ_SECONDS:-20}}
CXX=${KOVRIN_FUZZ_CXX:-clang++}
mkdir -p "$OUT/fuzz_corpus"
BIN="$OUT/fuzz_dbf"
SOURCES=("$SRC/src/dbf/dbf.cpp" "$SRC/src/dbf/osfile.cpp" "$SRC/tests/dbf/fuzz_dbf.cpp")
rebuild=0
[ -x "$BIN" ] || rebuild=1
for s in "${SOURCES[@]}" "$SRC/src/dbf/dbf.h" "$SRC/src/dbf/osfile.h"; do
  [ "$s" -nt "$BIN" ] && rebuild=1
done
if [ $rebuild -eq 1 ]; then
  "$CXX" -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$SRC/src" "${SOURCES[@]}" -o "$BIN"
fi
cp -n "$SRC"/tests/dbf/fuzz_seeds/* "$OUT/fuzz_corpus/" 2>/dev/null || true
exec "$BIN" "$OUT/fuzz_corpus" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=10 \
  -rss_limit_mb=1024 -print_final_stats=1
