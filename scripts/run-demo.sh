#!/usr/bin/env bash
# make run: makes the demo films when they are missing (scripts/make-demo.sh,
# with build/kinema-tool encode) and plays build/demo.vpk at its best: the
# 640 x 480 mode (/M1) with aspect correction (/A) at zoom 3 (/X9), a true 4:3
# picture of 480 x 360 screen pixels; in a window with sound where a display
# can be opened, else headless, keeping what it showed and played. Without the encoder, a small film is written instead: 48 frames
# of a moving colour ramp with a tone, as a VPK film of literal pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
film=${FILM:-build/demo.vpk}
options=(/M1 /A /X9)
out=build/demo-run

[ "$film" = build/demo.vpk ] && { bash scripts/make-demo.sh || true; }
if [ ! -f "$film" ]; then
  python3 - "$film" <<'EOF'
import struct, sys

frames, width, height, audio_bytes = 48, 128, 120, 520

def picture(n):
    out = bytearray()
    for y in range(height):
        for x in range(width):
            green, red, blue = (x + n * 4) & 31, (y + n * 2) & 31, (x ^ y) & 31
            out += struct.pack('>H', green << 11 | red << 6 | blue << 1)
    return bytes(out)

def literal_stream(pic):
    # one escape, then every pixel as a literal; the run ends with the picture
    codes = bytearray([0xD0])
    for i in range(0, len(pic), 2):
        codes += bytes([pic[i], pic[i + 1] & 0xFE])
    return bytes(codes)

# ADPCM nibbles that swing up and down: a low tone
tone = bytes([0x77 if (i // 8) % 2 == 0 else 0xFF for i in range(audio_bytes)])

poster = picture(0)
siv = b'SiV' + b'KINEMA demo' + b'\n' + struct.pack('>I', len(poster)) + poster
siv += struct.pack('>III', 0, 0, audio_bytes) + bytes(audio_bytes)
siv += struct.pack('>III', 4, 4, frames)
streams = [literal_stream(picture(n)) for n in range(frames)]
head = b'VPK001' + struct.pack('>I', len(siv)) + bytes(2) + struct.pack('>H', frames) + bytes(4) + bytes(31)
table = b''.join(struct.pack('>H', len(s)) for s in streams)
with open(sys.argv[1], 'wb') as f:
    f.write(head + siv + table + b''.join(s + tone for s in streams))
EOF
  echo "wrote the demo film $film"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  set +e
  KINEMA_VIDEO=window build/kinema "${options[@]}" "$film"
  code=$?
  set -e
  # 2: the window could not be opened (the player has said why).
  [ "$code" -ne 2 ] && exit "$code"
  echo "run: playing headless instead" >&2
fi

rm -rf "$out"
mkdir -p "$out"
KINEMA_VIDEO=none KINEMA_CLOCK=fast KINEMA_CAPTURE="$out" KINEMA_AUDIO="wav:$out/sound.wav" \
  build/kinema /K "${options[@]}" "$film"
echo "no display here: the screen captures and sound of $film are in $out/"
