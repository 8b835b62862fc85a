#!/usr/bin/env bash
# make run: play the bundled demo film (until playback exists, its header).
set -euo pipefail
cd "$(dirname "$0")/.."
film=build/demo.vpk
if [ ! -f "$film" ]; then
  echo "no $film yet"
  exit 1
fi
exec build/kinema /I "$film"
