#!/usr/bin/env bash
# Builds scripts/measure-sync.cpp against the release libraries and runs it.
# SECONDS_TO_RUN (default 60) sets the length; DISPLAY a window (else none);
# SDL_AUDIODRIVER the sound device (disk: SDL_DISKAUDIOFILE gets the sound).
# scripts/measure-sync.sh FILM [OPTIONS]: the player plays FILM, repeating.
# scripts/measure-sync.sh offsets: how far the window's picture is from its
# sound, for an ADPCM, a 33 kHz and a 44.1 kHz film, with KINEMA_SYNC=sound
# and draw (SDL's disk driver as the device; Xvfb when there is no DISPLAY).
set -euo pipefail
cd "$(dirname "$0")/.."
make build >/dev/null
c++ -std=c++20 -O2 -Isrc -Ibuild/generated $(sdl2-config --cflags) scripts/measure-sync.cpp build/libkinema_host.a build/libkinema_run.a build/libkinema_host_parts.a build/libkinema_dos.a build/libkinema_machine.a \
  build/libkinema_film_files.a build/libkinema_film.a build/libkinema_base.a $(sdl2-config --libs) -lSDL2_ttf -lpng -lsndfile -lX11 -o build/measure-sync
if [ "${1:-}" != offsets ]; then exec build/measure-sync "$@"; fi

if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A flash of one frame each second, and a 20 ms burst of 1 kHz at the same moment.
ffmpeg -loglevel error -f lavfi -i "color=c=black:s=128x120:r=15,drawbox=c=white:t=fill:enable='lt(mod(n\,15)\,1)'" \
  -f lavfi -i "aevalsrc='if(lt(mod(t\,1)\,0.02)\,0.8*sin(2*PI*1000*t)\,0)':s=44100:c=stereo" -t 40 "$work/flash.mkv"
export SECONDS_TO_RUN=${SECONDS_TO_RUN:-30} SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/played.raw"
for sound in adpcm pcm33 pcm44; do
  build/kinema-tool encode -q --sound "$sound" "$work/flash.mkv" -o "$work/FLASH-$sound.VDT"
  for sync in sound draw; do
    printf '%-6s KINEMA_SYNC=%-6s ' "$sound" "$sync"
    KINEMA_SYNC=$sync build/measure-sync "$work/FLASH-$sound.VDT" 2> >(grep -v '^CRITICAL' >&2) |
      grep 'picture minus sound' || echo "no offsets measured"
  done
done
