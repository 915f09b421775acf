#!/usr/bin/env bash
# Runs the program as a user would: a scratch copy of the game folder, a
# per-user folder of its own, an input script; checks the exit statuses and
# the end of the log.
set -euo pipefail
bin=$1
source_game=$2
work=$(mktemp -d)
source "$(dirname "$0")/watchdog.sh"
# Every run here takes seconds; ctest gives the whole script 300.
watch_runs 240 "$bin"
trap 'stop_watching; rm -rf "$work"' EXIT
cp -r "$source_game" "$work/game"
export TILLHOLM_LOCK_DIR="$work"
# Headless whatever desktop the tester sits at: a quit's message box there
# would wait for someone to press OK.
unset DISPLAY WAYLAND_DISPLAY

fail() { echo "FAIL: $*"; exit 1; }

status=0; "$bin" --bogus 2> "$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a bad option gives $status"
grep -q 'unknown option "--bogus"' "$work/err" || fail "no message for a bad option"

status=0; "$bin" --frames 0 2> /dev/null || status=$?
[ "$status" -eq 2 ] || fail "--frames 0 gives $status"

# The Vulkan device is named on one line, a CPU one marked.
device=$("$bin" --gpu-device) || fail "--gpu-device failed"
[[ $device == *" (cpu)" || $device == *" (gpu)" || $device == "none: "* ]] || fail "--gpu-device says: $device"

# A first run writes the user's video settings; they are then set as
# make run sets them on a CPU device: the Low preset (the terrain at its low
# detail, untessellated) at 1280 x 720.
"$bin" --headless --game "$work/game" --appdata "$work/appdata" --frames 1 > /dev/null 2>&1 || fail "the first run failed"
"$(dirname "$0")/../../tools/set-video" "$work/appdata/Tillholm/Save/video.cfg" 1280 720 low

printf '0.1 key down A\n0.2 key up A\n' > "$work/input.txt"
printf 'nonsense\n' > "$work/bad_input.txt"
status=0; "$bin" --input "$work/bad_input.txt" 2> "$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a bad input script gives $status"
grep -q 'bad_input.txt:1:' "$work/err" || fail "no line number for a bad input script"

status=0; "$bin" --audio-out "$work/no/such/folder/mix.wav" 2> "$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an audio file that cannot be made gives $status"
grep -q 'cannot write the audio file' "$work/err" || fail "no message for an audio file that cannot be made"

"$bin" --headless --game "$work/game" --appdata "$work/appdata" --frames 30 --fixed-step --input "$work/input.txt" \
  --screenshot "$work/shot.png" --screenshot-frame 5 --audio-out "$work/mix.wav" --frame-stats > "$work/out" \
  || fail "the program ended with $?"
grep -q "^Frame 5: $work/shot.png\$" "$work/out" || fail "the screenshot's path is not printed"
# The frame before the last, pass by pass: the scene's and the chain's passes, and the sums.
grep -q '^Frame [0-9]*, pass by pass' "$work/out" || fail "--frame-stats printed no table"
grep -q ' ETerrain::Render$' "$work/out" && grep -q ' EPostProcess::CombineAndAntiAlias$' "$work/out" &&
  grep -q ' all passes$' "$work/out" || fail "--frame-stats left passes out"
[ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "the screenshot is no PNG"
# Its header's width and height (big-endian, at 16): the size the settings name.
[ "$(od -An -tx1 -j16 -N8 "$work/shot.png" | tr -d ' ')" = "00000500000002d0" ] || fail "the screenshot is not 1280 x 720"
status=0; "$bin" --headless --game "$work/game" --appdata "$work/appdata" --frames 5 --fixed-step --screenshot "$work/late.png" \
  2> "$work/err" > /dev/null || status=$?
[ "$status" -eq 1 ] || fail "a screenshot after the last frame gives $status"
grep -q 'the run ended before frame 60' "$work/err" || fail "no message for a screenshot never taken"
# The run's last frame can be its screenshot: both count the frames presented.
"$bin" --headless --game "$work/game" --appdata "$work/appdata" --frames 12 --fixed-step --screenshot "$work/last.png" \
  --screenshot-frame 12 > "$work/out" || fail "a screenshot of the last frame gives $?"
grep -q "^Frame 12: $work/last.png\$" "$work/out" || fail "no screenshot of the last frame"
# 30 presented frames: some 50 turns of the loop on the virtual clock (the
# world is not drawn on the turns right after its entry), 0.6 to 1 s of
# 44.1 kHz stereo 16-bit, its sizes in the header.
bytes=$(stat -c %s "$work/mix.wav")
[ "$bytes" -gt $((44 + 105840)) ] && [ "$bytes" -lt $((44 + 176400)) ] || fail "the audio file holds $bytes bytes"
[ "$(head -c 4 "$work/mix.wav")" = "RIFF" ] || fail "the audio file is no RIFF file"
data=$(od -An -tu4 -j40 -N4 "$work/mix.wav" | tr -d ' ')
[ "$data" -eq $((bytes - 44)) ] || fail "the audio file's data size $data does not fit its $bytes bytes"
# Runs the program on the game folder $work/$1 for $2 frames: its exit
# status in $status, its stderr in $work/err.
run_on() {
  status=0; "$bin" --game "$work/$1" --appdata "$work/appdata" --frames "$2" --fixed-step > /dev/null 2> "$work/err" \
    || status=$?
}
# A copy of the sample game named $1 whose shader file $2 does not compile.
break_shader() {
  cp -r "$source_game" "$work/$1"
  printf 'float4 main( : SV_Target { return 1 }\n' > "$work/$1/shaders/$2"
}

# Fatal quits: a game folder with nothing in it, a shader of a main effect
# that does not compile, a world file that is not there. Each says on
# stderr why it quit and which file failed first.
mkdir "$work/empty"
run_on empty 5
[ "$status" -eq 1 ] || fail "an empty game folder gives $status"
grep -q "^tillholm: quit on an error: .*; [0-9]* errors, the first: .*; see $work/empty/!error.txt\$" "$work/err" \
  || fail "an empty game folder says: $(cat "$work/err")"
break_shader broken mesh.hlsl
run_on broken 5
[ "$status" -eq 1 ] || fail "a broken shader gives $status"
grep -q "^tillholm: quit on an error: [^;]* effect creation FAILED\.; [0-9]* errors, the first: Error compiling shader shaders\\\\mesh\.hlsl!; see $work/broken/!error.txt\$" "$work/err" \
  || fail "a broken shader says: $(cat "$work/err")"
cp -r "$source_game" "$work/noworld"
rm "$work/noworld/maps/map1.map"
run_on noworld 30
[ "$status" -eq 1 ] || fail "a missing world file gives $status"
[ "$(grep '^tillholm:' "$work/err")" = "tillholm: quit on an error: The world file maps\\map1.map cannot be loaded; 1 error, the first: FAILED to load the world file maps\\map1.map; see $work/noworld/!error.txt" ] \
  || fail "a missing world file says: $(cat "$work/err")"
grep -qx 'FAILED to load the world file maps\\map1.map' "$work/noworld/!error.txt" || fail "no missing world in !error.txt"
grep -qx 'FAILED to load the world file maps\\map1.map' "$work/noworld/!ConsoleLog.txt" || fail "no missing world in the log"

# A shader of an effect the game goes on without: the run ends in order,
# and stderr counts what went to "!error.txt" and shows the first.
break_shader noterrain terrain.hlsl
run_on noterrain 5
[ "$status" -eq 0 ] || fail "a broken terrain shader gives $status"
grep -q "^tillholm: [0-9]* errors, the first: Error compiling shader shaders\\\\terrain\.hlsl!; see $work/noterrain/!error.txt\$" "$work/err" \
  || fail "a broken terrain shader says: $(cat "$work/err")"
[ "$(tail -n 1 "$work/noterrain/!ConsoleLog.txt")" = "Tillholm exit clean." ] || fail "a broken terrain shader ends the run"

# A second start while the first runs (its lock held) says so and ends.
lock=$(ls "$work"/tillholm-window-*.lock)
status=0; flock "$lock" "$bin" --game "$work/game" --appdata "$work/appdata" --frames 5 --fixed-step \
  > /dev/null 2> "$work/err" || status=$?
[ "$status" -eq 0 ] || fail "a second instance gives $status"
[ "$(cat "$work/err")" = "tillholm: Tillholm is already running for this user; this start ends here" ] \
  || fail "a second instance says: $(cat "$work/err")"
# The sample run under a running copy stops before it touches its scratch
# folder, which the running copy plays from.
mkdir -p "$work/tree/tools"
cp "$(dirname "$0")/../../tools/run-sample" "$work/tree/tools/"
status=0; flock "$lock" "$work/tree/tools/run-sample" "$bin" 5 > /dev/null 2> "$work/err" || status=$?
[ "$status" -eq 1 ] || fail "run-sample under a running copy gives $status"
[ "$(cat "$work/err")" = "run-sample: Tillholm is already running for this user; let it end (or close it) and run again" ] \
  || fail "run-sample under a running copy says: $(cat "$work/err")"
[ ! -e "$work/tree/build" ] || fail "run-sample under a running copy made its scratch folder"

log="$work/game/!ConsoleLog.txt"
[ "$(tail -n 2 "$log" | head -n 1)" = " " ] || fail "the log's last but one line is not blank"
[ "$(tail -n 1 "$log")" = "Tillholm exit clean." ] || fail "the log does not end clean"
[ -d "$work/appdata/Tillholm/Save" ] || fail "no per-user save folder"
echo "program runs and exits clean"
