#!/usr/bin/env bash
# Runs one program of the Windows build under Wine: wine-run.sh WINE PREFIX
# PROGRAM ARGS... No display and no Mono or Gecko (console programs need
# neither). The output goes through files, not pipes: the helper processes
# Wine starts with the first program inherit its handles and would keep a
# pipe open after the program ends. The console's carriage returns are
# dropped, so that CTest reads the test lists as on Linux. Keeps the exit code.
set -u
wine=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
unset WAYLAND_DISPLAY
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$wine" "$@" >"$out" 2>"$err" </dev/null
rc=$?
tr -d '\r' <"$out"
tr -d '\r' <"$err" >&2
exit $rc
