#!/usr/bin/env bash
# Runs the program as a user would: a scratch copy of the game folder, a
# per-user folder of its own, an input script; checks the exit statuses and
# the end of the log.
set -euo pipefail
bin=$1
source_game=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source_game" "$work/game"
export TILLHOLM_LOCK_DIR="$work"

fail() { echo "FAIL: $*"; exit 1; }

status=0; "$bin" --bogus 2> "$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a bad option gives $status"
grep -q 'unknown option "--bogus"' "$work/err" || fail "no message for a bad option"

status=0; "$bin" --frames 0 2> /dev/null || status=$?
[ "$status" -eq 2 ] || fail "--frames 0 gives $status"

printf '0.1 key down A\n0.2 key up A\n' > "$work/input.txt"
printf 'nonsense\n' > "$work/bad_input.txt"
status=0; "$bin" --input "$work/bad_input.txt" 2> "$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a bad input script gives $status"
grep -q 'bad_input.txt:1:' "$work/err" || fail "no line number for a bad input script"

"$bin" --game "$work/game" --appdata "$work/appdata" --frames 30 --fixed-step --input "$work/input.txt" \
  --screenshot "$work/shot.png" --screenshot-frame 5 > "$work/out" || fail "the program ended with $?"
grep -q "^Frame 5: $work/shot.png\$" "$work/out" || fail "the screenshot's path is not printed"
[ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "the screenshot is no PNG"
status=0; "$bin" --game "$work/game" --appdata "$work/appdata" --frames 5 --fixed-step --screenshot "$work/late.png" \
  2> "$work/err" > /dev/null || status=$?
[ "$status" -eq 1 ] || fail "a screenshot after the last frame gives $status"
grep -q 'the run ended before frame 60' "$work/err" || fail "no message for a screenshot never taken"
log="$work/game/!ConsoleLog.txt"
[ "$(tail -n 2 "$log" | head -n 1)" = " " ] || fail "the log's last but one line is not blank"
[ "$(tail -n 1 "$log")" = "Tillholm exit clean." ] || fail "the log does not end clean"
[ -d "$work/appdata/Tillholm/Save" ] || fail "no per-user save folder"
echo "program runs and exits clean"
