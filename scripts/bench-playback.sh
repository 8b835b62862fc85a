#!/usr/bin/env bash
# Playback speed against a baseline built in the same run, runs alternating:
#  - headless, fast clock, zoom 1 and 3: the real-time factor (film seconds
#    played per second of wall-clock time, and per second of CPU time);
#  - the window under Xvfb (1280 x 960), realtime clock, zoom 3: the CPU time
#    per film second, against mpv --vo=x11 playing the film's source at the
#    same size when mpv is installed (and as a ratio to mpv's, round by round).
# scripts/bench-playback.sh [BASE]: BASE is a git revision (default main),
# built into build/bench-playback/base. RUNS (default 5), JOBS (default 4),
# BUILD (default build) the tree of this checkout's release build.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-main}
runs=${RUNS:-5}
jobs=${JOBS:-4}
build=${BUILD:-build}
out=build/bench-playback
mkdir -p "$out"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKINEMA_TESTS=OFF -DKINEMA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kinema kinema-tool >/dev/null
rm -rf "$out/base-src"
mkdir -p "$out/base-src"
git archive "$base" | tar -x -C "$out/base-src"
rm -rf "$out/base"  # objects of another revision's files would stay in its libraries
cmake -S "$out/base-src" -B "$out/base" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKINEMA_TESTS=OFF \
  -DKINEMA_BENCH=OFF >/dev/null
cmake --build "$out/base" -j "$jobs" --target kinema >/dev/null
declare -A player=([base]="$out/base/kinema" [this]="$build/kinema")

# A 60 s film of 128 x 120 pictures at 15 frames a second with ADPCM sound, and its first 20 s.
if [ ! -f "$out/FILM.VPK" ]; then
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=128x120:rate=15" \
    -f lavfi -i "sine=f=440:sample_rate=44100" -t 60 -pix_fmt yuv420p "$out/source.mp4"
  "$build/kinema-tool" encode "$out/source.mp4" -o "$out/FILM.VPK" -y -q
  "$build/kinema-tool" encode "$out/source.mp4" --max-frames 300 -o "$out/SHORT.VPK" -y -q
fi

# Prints min / median / max of the numbers on standard input.
stats() { sort -g | awk '{v[NR] = $1} END {printf "%8.3f %8.3f %8.3f\n", v[1], v[int((NR + 1) / 2)], v[NR]}'; }
# Prints "wall user+sys" seconds of a command (the wall clock to the nanosecond).
timed() {
  local start end cpu
  start=$(date +%s%N)
  cpu=$(/usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}')
  end=$(date +%s%N)
  echo "$(awk -v ns=$((end - start)) 'BEGIN {print ns / 1e9}') $cpu"
}

declare -A wall cpu
for zoom in 1 9; do
  for run in $(seq "$runs"); do
    for which in base this; do
      read -r w c < <(timed env KINEMA_VIDEO=none KINEMA_AUDIO=none KINEMA_CLOCK=fast \
        "${player[$which]}" /K /R- /X$zoom "$out/FILM.VPK")
      wall[$which$zoom]+="$(awk -v t="$w" 'BEGIN {print 60 / t}') "
      cpu[$which$zoom]+="$(awk -v t="$c" 'BEGIN {print 60 / t}') "
    done
  done
done

xvfb() { xvfb-run -a -s "-screen 0 1600x1200x24" "$@"; }
declare -A window
have_mpv=$(command -v mpv >/dev/null && echo yes || echo no)
if command -v xvfb-run >/dev/null; then
  for run in $(seq "$runs"); do
    declare -A used=()
    for which in base this; do
      read -r _ c < <(xvfb bash -c "$(declare -f timed); timed env KINEMA_VIDEO=window KINEMA_AUDIO=none \
        KINEMA_CLOCK=realtime ${player[$which]} /K /R- /X9 $out/SHORT.VPK")
      window[$which]+="$(awk -v t="$c" 'BEGIN {print t / 20}') "
      used[$which]=$c
    done
    if [ "$have_mpv" = yes ]; then
      read -r _ c < <(xvfb bash -c "$(declare -f timed); timed mpv --really-quiet --no-config --vo=x11 --ao=null \
        --geometry=1280x960 --no-border --end=20 $out/source.mp4")
      window[mpv]+="$(awk -v t="$c" 'BEGIN {print t / 20}') "
      # Each player's CPU against mpv's in the same round.
      for which in base this; do
        window[$which/mpv]+="$(awk -v a="${used[$which]}" -v m="$c" 'BEGIN {print a / m}') "
      done
    fi
  done
fi

echo "                                         min   median      max"
for zoom in 1 9; do
  for which in base this; do
    printf "headless zoom %s %-4s x real time  " "$([ $zoom = 1 ] && echo 1 || echo 3)" "$which"
    tr ' ' '\n' <<<"${wall[$which$zoom]}" | grep . | stats
    printf "headless zoom %s %-4s x CPU time   " "$([ $zoom = 1 ] && echo 1 || echo 3)" "$which"
    tr ' ' '\n' <<<"${cpu[$which$zoom]}" | grep . | stats
  done
done
for which in base this mpv; do
  [ -n "${window[$which]:-}" ] || continue
  printf "window zoom 3 %-4s CPU s per s      " "$which"
  tr ' ' '\n' <<<"${window[$which]}" | grep . | stats
done
for which in base this; do
  [ -n "${window[$which/mpv]:-}" ] || continue
  printf "window zoom 3 %-4s x mpv's CPU      " "$which"
  tr ' ' '\n' <<<"${window[$which/mpv]}" | grep . | stats
done
