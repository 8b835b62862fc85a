#!/usr/bin/env bash
# Makes the demo films from sources that it generates itself with FFmpeg:
#   build/demo.vpk  about a minute of moving pictures (a Mandelbrot zoom) with
#                   music, 128 x 120, ADPCM sound, 15 frames a second
#   build/demo.svx  a larger picture (192 x 160, a test pattern with a running
#                   clock) with 44,100 Hz PCM sound, 20 seconds
# The sources go to build/demo-src/ (kept: delete them to make them again).
# Nothing is made again while the films are newer than this script.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=build/kinema-tool
src=build/demo-src
mkdir -p "$src"

if [ build/demo.vpk -nt "$0" ] && [ build/demo.svx -nt "$0" ]; then
  exit 0
fi

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# Music: a plucked whole-tone arpeggio, four notes a second, over a bass that
# moves every two seconds; each note dies away before the next one.
# (Commas inside a filter's expression are written \, for FFmpeg.)
melody='0.30*sin(2*PI*t*261.63*pow(2\,2*mod(floor(t*4)*3\,6)/12))*exp(-8*mod(t\,0.25))'
bass='0.22*sin(2*PI*t*65.41*pow(2\,mod(floor(t/2)*5\,12)/12))*(0.6+0.4*exp(-2*mod(t\,2)))'
music="${melody}+${bass}|${melody}+${bass}"
[ -f "$src/music.wav" ] || ff -f lavfi -i "aevalsrc=${music}:s=44100:d=60" -c:a pcm_s16le "$src/music.wav"
[ -f "$src/music-20s.wav" ] || ff -f lavfi -i "aevalsrc=${music}:s=44100:d=20" -c:a pcm_s16le "$src/music-20s.wav"
# Pictures: a Mandelbrot zoom, and a test pattern whose clock shows the time.
[ -f "$src/mandelbrot.mp4" ] || ff -f lavfi -i "mandelbrot=size=128x120:rate=15:maxiter=256:start_scale=3:end_scale=0.002:end_pts=900:start_x=-0.743643887037151:start_y=0.131825904205330" -t 60 -pix_fmt yuv420p \
  -c:v libx264 -preset veryfast -crf 18 "$src/mandelbrot.mp4"
# 480 x 320 is the shape a 192 x 160 picture has on screen, widened by 1.25.
[ -f "$src/testsrc-3x2.mp4" ] || ff -f lavfi -i "testsrc2=size=480x320:rate=15" -t 20 -pix_fmt yuv420p -c:v libx264 -preset veryfast -crf 18 \
  "$src/testsrc-3x2.mp4"

if [ ! -x "$tool" ]; then
  echo "make-demo: $tool is not built yet; the demo's sources are in $src/" >&2
  exit 1
fi
"$tool" encode "$src/mandelbrot.mp4" --audio "$src/music.wav" --sound adpcm --interval 4 \
  --comment "KINEMA demo: Mandelbrot zoom with music" -o build/demo.vpk --overwrite --quiet
"$tool" encode "$src/testsrc-3x2.mp4" --audio "$src/music-20s.wav" --sound pcm44 --interval 4 --size 192x160 \
  --comment "KINEMA demo: test pattern, 44.1 kHz sound" -o build/demo.svx --overwrite --quiet
echo "make-demo: build/demo.vpk and build/demo.svx are ready"
