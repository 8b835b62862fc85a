#!/usr/bin/env bash
# make run: play the demo film headless and keep what it showed and played.
# Without a demo film, a small one is written first: 48 frames of a moving
# colour ramp with a tone, as a VPK film of literal pixels.
set -euo pipefail
cd "$(dirname "$0")/.."
film=${FILM:-build/demo.vpk}
out=build/demo-run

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

rm -rf "$out"
mkdir -p "$out"
KINEMA_VIDEO=none KINEMA_CLOCK=fast KINEMA_CAPTURE="$out" KINEMA_AUDIO="wav:$out/sound.wav" \
  build/kinema /K "$film"
echo "screen captures and sound of $film are in $out/"
