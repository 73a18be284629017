#!/usr/bin/env bash
# Runs the demo from an optimised build folder: renders every scene of scenes/ into out/<scene>/.
set -euo pipefail
build=${1:-build/release}
host="$build/host/app/korvo3-host"
mkdir -p out
"$host" version | tee out/host-version.txt
plugins="$build/plugins"
pluginArgs=()
if [ -d "$plugins" ]; then
  "$host" classes --plugins "$plugins" | tee out/classes.txt
  pluginArgs=(--plugins "$plugins")
fi
for scene in scenes/*.json; do
  name=$(basename "$scene" .json)
  echo "demo: rendering $scene"
  "$host" render "$scene" --out "out/$name" "${pluginArgs[@]}"
done
# A scene with a saved part merged in: NAME-part.json is saved and merged into NAME.json, its line effects with it.
# The part is lit and framed to be rendered alone too; its nodes that the scene already has (its camera and lamp)
# are skipped, so the merged scene keeps its own.
for part in scenes/*-part.json; do
  [ -e "$part" ] || continue
  name=$(basename "$part" -part.json)
  [ -e "scenes/$name.json" ] || continue
  echo "demo: rendering scenes/$name.json with $part merged in"
  mkdir -p "out/$name-merged"
  "$host" save "$part" --out "out/$name-merged/part.k3s" "${pluginArgs[@]}"
  "$host" render "scenes/$name.json" --merge "out/$name-merged/part.k3s" --clash skip --out "out/$name-merged" "${pluginArgs[@]}"
done
# What line extraction found, drawn plainly over the frame, for the scenes that show lines.
segments="$build/tools/korvo3-segments"
if [ -x "$segments" ]; then
  for scene in scenes/lines-*.json; do
    [ -e "$scene" ] || continue
    name=$(basename "$scene" .json)
    echo "demo: line segments of $scene"
    "$segments" "$scene" --out "out/$name/segments"
  done
fi
echo "demo: the pictures are in $(pwd)/out/<scene>/frame_NNNN.png"
