#!/usr/bin/env bash
# Runs the demo from an optimised build folder: what the stand-in host can do so far.
set -euo pipefail
build=${1:-build/release}
host="$build/host/app/korvo3-host"
mkdir -p out
"$host" version | tee out/host-version.txt
plugins="$build/plugins"
if [ -d "$plugins" ]; then
  "$host" classes --plugins "$plugins" | tee out/classes.txt
fi
