#!/usr/bin/env bash
# The program in a window on an X server of its own (Xvfb, on a display
# number it picks): keys sent through the server reach the engine (the
# console's bound key opens the console, the typed command runs), the
# window shows the picture of the offscreen screenshot of that frame, and
# the window is resized and switched to full screen and back without a
# Vulkan validation message; the sound plays through SDL's dummy driver.
# usage: window_test.sh <tillholm> <game folder> <compare_pictures>
set -euo pipefail
# Without the display tools there is nothing to run on: skipped (77).
for tool in Xvfb xdotool xwd openbox; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
bin=$1
source_game=$2
compare=$3
work=$(mktemp -d)
xvfb=
wm=
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2> /dev/null || true
  [ -n "$wm" ] && kill "$wm" 2> /dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -f "$work/err" ] && grep -v '^Loading' "$work/err" | tail -n 20
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
within() {
  local tries=$(($1 * 10))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}
logged() { grep -qF -- "$1" "$work/game/!ConsoleLog.txt"; }
geometry() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }
sized() { [ "$(geometry)" = "$1" ]; }

# Keys are held over several frames of a busy machine (the game reads the
# keyboard's state once a frame): without autorepeat, a held key is one press.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -ardelay 60000 3> "$work/display" 2> /dev/null &
xvfb=$!
within 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
export SDL_AUDIODRIVER=dummy TILLHOLM_LOCK_DIR="$work"
# Full screen on X is the window manager's work: a small one of our own.
openbox --sm-disable --config-file /dev/null > /dev/null 2>&1 &
wm=$!
within 10 xdotool search --name . > /dev/null || true

cp -r "$source_game" "$work/game"
echo "developer 1" >> "$work/game/ar.cfg"  # the console opens on its key
# Without the HUD: its loading fade, still fading at frame 100, would change
# every pixel between the screenshot and the look at the window.
echo "DrawHUD 0" >> "$work/game/ar.cfg"
# The settings of a first run, switched to windowed (the byte at offset 55):
# a 1280 x 720 window that fills the screen, presenting without vertical sync.
"$bin" --headless --game "$work/game" --appdata "$work/appdata" --frames 1 > /dev/null 2>&1 || fail "the first run failed"
printf '\001' | dd of="$work/appdata/Tillholm/Save/video.cfg" bs=1 seek=55 conv=notrunc status=none
# The terrain at its low detail, untessellated: on a software rasterizer
# the High preset's terrain costs seconds a frame.
"$(dirname "$0")/../../tools/set-terrain-detail" "$work/appdata/Tillholm/Save/video.cfg" -1

TILLHOLM_GPU_VALIDATE=1 "$bin" --window --game "$work/game" --appdata "$work/appdata" --frames 500 --fixed-step \
  --screenshot "$work/frame.png" --screenshot-frame 100 --audio-out "$work/mix.wav" > "$work/out" 2> "$work/err" &
app=$!
within 60 xdotool search --name '^Tillholm$' > "$work/window" || fail "no window came"
window=$(head -n 1 "$work/window")
sized 1280x720 || fail "the window is $(geometry), not 1280x720"

# The window shows the frame the offscreen screenshot shows; the run goes on
# meanwhile, so a few frames later the farmer's arm has moved a little.
within 120 grep -q '^Frame 100:' "$work/out" || fail "frame 100 was not presented"
xwd -id "$window" -silent > "$work/window.xwd"
"$compare" "$work/window.xwd" "$work/frame.png" 4 0.05 || fail "the window does not show the frame"

# The console's key (grave accent, held over a few frames), then a command
# typed into it and its Return, held as long.
hold() { xdotool keydown "$1" && sleep 3 && xdotool keyup "$1"; }
xdotool windowfocus --sync "$window" 2> /dev/null || true
hold grave
xdotool type --delay 60 'list zqx'
hold Return
within 30 logged 'Objects with "zqx":' || fail "the typed console command did not run"

# Resized, then full screen and back (Alt+Enter, as the swap chain's window knows it).
xdotool windowsize "$window" 800 600
within 20 sized 800x600 || fail "the window was not resized: $(geometry)"
# The keys go to the window with the focus: it is given the focus first, and
# a press lost on a busy machine is made once more.
switch_screen() {
  xdotool windowfocus --sync "$window" 2> /dev/null || true
  xdotool key alt+Return
  within 20 sized "$1" && return
  xdotool windowfocus --sync "$window" 2> /dev/null || true
  xdotool key alt+Return
  within 20 sized "$1"
}
sleep 2
switch_screen 1280x720 || fail "the window did not go full screen: $(geometry)"
sleep 2
switch_screen 800x600 || fail "the window did not come back from full screen: $(geometry)"
sleep 2

wait "$app" || fail "the program ended with $?"
app=
! grep -q '^gpu: vulkan:' "$work/err" || fail "Vulkan validation messages"
# SDL's dummy driver took the mix, and what it played reached the file.
! grep -q 'no sound device\|no audio device' "$work/err" || fail "the sound did not play"
[ "$(tail -c +45 "$work/mix.wav" | tr -d '\000' | head -c 1 | wc -c)" -eq 1 ] || fail "nothing was played"
[ "$(tail -n 1 "$work/game/!ConsoleLog.txt")" = "Tillholm exit clean." ] || fail "the log does not end clean"
echo "the program runs in a window"
