#!/usr/bin/env bash
# Many films in one command against one film at a time, runs alternating in
# the same run: a folder of FILMS (default 100) short films (2 s, ADPCM sound,
# each its own pictures) exported to MP4 by
#   one:   kinema-tool export FILM OUT.mp4, film after film (a shell loop)
#   batch: kinema-tool export FOLDER -o OUT --format mp4 (the cores it may use)
# and, the same way, made into VDT films by encode. Prints each side's
# min / median / max wall-clock seconds over RUNS (default 5) and the ratios.
# scripts/bench-batch.sh; BUILD (default build/rel) is a RelWithDebInfo build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/rel}
films=${FILMS:-100}
runs=${RUNS:-5}
out=build/bench-batch
tool="$build/kinema-tool"
[ -x "$tool" ] || { echo "bench-batch: build $tool first (cmake --build $build --target kinema-tool)" >&2; exit 1; }
mkdir -p "$out"

if [ ! -f "$out/films/F$(printf %03d $((films - 1))).VPK" ]; then
  rm -rf "$out/films"
  mkdir -p "$out/films"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=128x120:rate=15" \
    -f lavfi -i "sine=f=440:sample_rate=44100" -t "$((films * 2))" -pix_fmt yuv420p "$out/source.mp4"
  for ((i = 0; i < films; i++)); do
    ffmpeg -hide_banner -loglevel error -y -ss "$((i * 2))" -t 2 -i "$out/source.mp4" "$out/part.mp4"
    "$tool" encode "$out/part.mp4" -o "$out/films/F$(printf %03d "$i").VPK" -y -q
  done
fi

now() { date +%s.%N; }
stats() { sort -g | awk '{v[NR] = $1} END {printf "%8.3f %8.3f %8.3f", v[1], v[int((NR + 1) / 2)], v[NR]}'; }

# One run of each way for `job` (export or encode) with outputs of `kind`
# (mp4, vdt); prints the seconds of "one batch".
run_once() {
  local job=$1 kind=$2 film name
  rm -rf "$out/one" "$out/batch"
  mkdir -p "$out/one"
  local start=$(now)
  for film in "$out"/films/*.VPK; do
    name=${film##*/}
    if [ "$job" = export ]; then
      "$tool" export -q "$film" "$out/one/${name%.VPK}.$kind"
    else
      "$tool" encode -q "$film" -o "$out/one/${name%.VPK}.${kind^^}"
    fi
  done
  local middle=$(now)
  "$tool" "$job" -q "$out/films" -o "$out/batch" --format "$kind"
  local end=$(now)
  echo "$(echo "$middle - $start" | bc) $(echo "$end - $middle" | bc)"
}

echo "$films films of 2 s, $(nproc) cores, $runs runs alternating (seconds: min median max)"
for job in export:mp4 encode:vdt; do
  kind=${job#*:}
  job=${job%:*}
  : >"$out/$job.times"
  for ((r = 0; r < runs; r++)); do run_once "$job" "$kind" >>"$out/$job.times"; done
  # The outputs of the two ways are the same bytes (export's MP4s aside, which the muxer stamps).
  if [ "$job" = encode ]; then
    for made in "$out"/one/*.VDT; do cmp -s "$made" "$out/batch/${made##*/}" || echo "bench-batch: ${made##*/} differs" >&2; done
  fi
  printf '%-7s one at a time %s   one command %s   ratio %s\n' "$job" \
    "$(cut -d' ' -f1 "$out/$job.times" | stats)" "$(cut -d' ' -f2 "$out/$job.times" | stats)" \
    "$(awk '{print $1 / $2}' "$out/$job.times" | stats)"
done
