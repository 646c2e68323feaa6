#!/usr/bin/env bash
# Builds one reader with libFuzzer and the address and undefined-behaviour
# sanitizers, then fuzzes it. The test folder's fuzz.conf names the target
# (NAME), its sources and headers below the source dir (SOURCES, HEADERS), the
# longest input (MAXLEN) and, optionally, a dictionary (DICT), the time one
# input may take in seconds (TIMEOUT, 10 if not given; a slower input fails
# the run) and a function large_inputs that writes inputs too large to keep in
# the repository into the folder it is given; the test folder holds
# fuzz_seeds/ and fuzz_regressions/.
# Usage: run_fuzz.sh <source dir> <output dir> <test folder> runs <count>   (fixed seed: same result every time)
#        run_fuzz.sh <source dir> <output dir> <test folder> seconds <n>    (random seed, for runs by hand)
set -euo pipefail
SRC=$1
OUT=$2
DIR=$3
MODE=${4:-runs}
AMOUNT=${5:-20000}
DICT=""
TIMEOUT=10
# shellcheck source=/dev/null
. "$DIR/fuzz.conf"
CXX=${KOVRIN_FUZZ_CXX:-$(command -v clang++ || command -v clang++-14)}
mkdir -p "$OUT"
BIN="$OUT/$NAME"
srcs=()
for s in "${SOURCES[@]}"; do srcs+=("$SRC/$s"); done
rebuild=0
[ -x "$BIN" ] || rebuild=1
for s in "${SOURCES[@]}" "${HEADERS[@]}"; do
  [ "$SRC/$s" -nt "$BIN" ] && rebuild=1
done
if [ $rebuild -eq 1 ]; then
  "$CXX" -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$SRC/src" "${srcs[@]}" -o "$BIN"
fi
LIMITS=(-timeout="$TIMEOUT" -rss_limit_mb=1024)
# Every earlier finding and every large input runs first, each once, as a
# regression check within the same limits. The large inputs stay out of the
# corpus: mutating them would take nearly all of a run's time.
LARGE="$OUT/fuzz_large"
rm -rf "$LARGE"
mkdir -p "$LARGE"
if declare -F large_inputs >/dev/null; then large_inputs "$LARGE"; fi
shopt -s nullglob
"$BIN" -runs=1 "${LIMITS[@]}" "$DIR"/fuzz_regressions/* "$LARGE"/*
COMMON=(-max_len="$MAXLEN" "${LIMITS[@]}" -print_final_stats=1)
[ -z "$DICT" ] || COMMON+=(-dict="$DIR/$DICT")
if [ "$MODE" = runs ]; then
  # A fresh corpus from the seeds and findings, so a run never depends on an
  # earlier one.
  CORPUS="$OUT/fuzz_corpus_fixed"
  rm -rf "$CORPUS"
  mkdir -p "$CORPUS"
  cp "$DIR"/fuzz_seeds/* "$DIR"/fuzz_regressions/* "$CORPUS/"
  exec "$BIN" "$CORPUS" -seed=20261215 -runs="$AMOUNT" "${COMMON[@]}"
fi
CORPUS="$OUT/fuzz_corpus"
mkdir -p "$CORPUS" "$OUT/fuzz_findings"
cp -n "$DIR"/fuzz_seeds/* "$DIR"/fuzz_regressions/* "$CORPUS/" 2>/dev/null || true
exec "$BIN" "$CORPUS" -max_total_time="$AMOUNT" -artifact_prefix="$OUT/fuzz_findings/" "${COMMON[@]}"
