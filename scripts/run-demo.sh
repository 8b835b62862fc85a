#!/usr/bin/env bash
# make run: makes the demo films when they are missing (scripts/make-demo.sh)
# and plays build/demo.vpk: in a window with sound where a display can be
# opened, else headless, with its screens and sound written to files.
set -euo pipefail
cd "$(dirname "$0")/.."
film=build/demo.vpk
bash scripts/make-demo.sh || true
if [ ! -f "$film" ]; then
  echo "run: no $film yet (it needs build/kinema-tool encode)" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  set +e
  KINEMA_VIDEO=window build/kinema "$film"
  code=$?
  set -e
  # 2: the window could not be opened (the player has said why).
  [ "$code" -ne 2 ] && exit "$code"
  echo "run: playing headless instead" >&2
fi

captures=build/demo-captures
rm -rf "$captures"
mkdir -p "$captures"
KINEMA_VIDEO=none KINEMA_CAPTURE="$captures" KINEMA_AUDIO="wav:$captures/sound.wav" KINEMA_KEYS="500ms:RETURN" \
  build/kinema "$film"
echo "run: no display here; the screens are in $captures/screen-*.png and the sound in $captures/sound.wav"
