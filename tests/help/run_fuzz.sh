#!/usr/bin/env bash
# Builds the RTF reader's core with libFuzzer and the address and
# undefined-behaviour sanitizers, then fuzzes it.
# Usage: run_fuzz.sh <source dir> <output dir> runs <count>   (fixed seed: same result every time)
#        run_fuzz.sh <source dir> <output dir> seconds <n>    (random seed, for runs by hand)
set -euo pipefail
SRC=$1
OUT=$2
MODE=${3:-runs}
AMOUNT=${4:-20000}
CXX=${KOVRIN_FUZZ_CXX:-$(command -v clang++ || command -v clang++-14)}
mkdir -p "$OUT"
BIN="$OUT/fuzz_rtf"
SOURCES=("$SRC/src/help/rtf.cpp" "$SRC/tests/help/fuzz_rtf.cpp")
rebuild=0
[ -x "$BIN" ] || rebuild=1
for s in "${SOURCES[@]}" "$SRC/src/help/rtf.h"; do
  [ "$s" -nt "$BIN" ] && rebuild=1
done
if [ $rebuild -eq 1 ]; then
  "$CXX" -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$SRC/src" "${SOURCES[@]}" -o "$BIN"
fi
# Every earlier finding runs first, each once, as a regression check.
"$BIN" -runs=1 "$SRC"/tests/help/fuzz_regressions/*
COMMON=(-max_len=8192 -timeout=10 -rss_limit_mb=1024 -print_final_stats=1
        -dict="$SRC/tests/help/rtf.dict")
if [ "$MODE" = runs ]; then
  # A fresh corpus from the seeds alone, so a run never depends on an earlier one.
  CORPUS="$OUT/fuzz_corpus_fixed"
  rm -rf "$CORPUS"
  mkdir -p "$CORPUS"
  cp "$SRC"/tests/help/fuzz_seeds/* "$SRC"/tests/help/fuzz_regressions/* "$CORPUS/"
  exec "$BIN" "$CORPUS" -seed=20261215 -runs="$AMOUNT" "${COMMON[@]}"
fi
CORPUS="$OUT/fuzz_corpus"
mkdir -p "$CORPUS" "$OUT/fuzz_findings"
cp -n "$SRC"/tests/help/fuzz_seeds/* "$SRC"/tests/help/fuzz_regressions/* "$CORPUS/" 2>/dev/null || true
exec "$BIN" "$CORPUS" -max_total_time="$AMOUNT" -artifact_prefix="$OUT/fuzz_findings/" "${COMMON[@]}"
