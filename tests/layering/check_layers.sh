#!/usr/bin/env bash
# Fails on an include that runs upward through the layers, bottom to top:
# platform -> engine/core -> the middle layer (the rest of engine/ and the
# seven other subsystems) -> engine/frame -> app.
# usage: check_layers.sh <source folder>
set -euo pipefail
cd "$1"

violations=0
# Lists the quoted includes of the folder's sources (not of its subfolders
# when `shallow` is given) that match the pattern, as "file:line: include".
upward() {
  local folder=$1 pattern=$2 depth=()
  [ "${3:-}" = shallow ] && depth=(-maxdepth 1)
  find "$folder" "${depth[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($pattern)" || true
}
report() {
  local rule=$1 found=$2
  [ -z "$found" ] && return
  echo "$rule:"
  echo "$found" | sed 's/^/  /'
  violations=$((violations + $(echo "$found" | wc -l)))
}

ours='app|audio|bench|engine|game|people|physics|player|render|tests|tools|ui|world'
middle='engine audio people physics player render ui world'

report "platform/ includes nothing of ours above it" "$(upward platform "($ours)/")"
report "engine/core/ includes nothing above platform/" \
  "$(upward engine/core "($ours)/" | grep -vE '"engine/core/' || true)"
for folder in $middle; do
  depth=""
  [ "$folder" = engine ] && depth=shallow
  report "$folder/ (middle layer) includes nothing of engine/frame/ or app/" \
    "$(upward "$folder" "engine/frame/|app/" $depth)"
done
report "engine/frame/ includes nothing of app/" "$(upward engine/frame "app/")"
# The renderer's shared GPU objects are read by the renderer and the frame
# render only.
for folder in platform engine/core $middle; do
  [ "$folder" = render ] && continue
  depth=""
  [ "$folder" = engine ] && depth=shallow
  report "$folder/ reads none of the renderer's shared GPU objects" \
    "$(upward "$folder" "render/gpu_objects.h" $depth)"
done

if [ "$violations" -gt 0 ]; then
  echo "$violations upward include(s)"
  exit 1
fi
echo "layers hold"
