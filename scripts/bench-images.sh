#!/usr/bin/env bash
# Films inside a disk image against the same film as a loose file, in the same
# run: a 10-minute VPK film with ADPCM sound played headless at the fast clock
# (KINEMA_CLOCK=fast, sound to a WAV), and exported to WAV by kinema-tool, from
# the loose file and from inside a PC-98 hard disk image (HDI, a FAT16
# partition). Each is run three times, interleaved; the medians are compared.
#   scripts/bench-images.sh [BUILD]     BUILD: the build folder (build/ by default)
# Goal: within 1.15x for the player, 1.3x for the export.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for program in "$build/kinema" "$build/kinema-tool"; do
  [ -x "$program" ] || { echo "bench-images: $program is missing (make build)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kinema-bench-images-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "bench-images: making a 10-minute film"
ffmpeg -v error -f lavfi -i testsrc2=size=128x120:rate=15 -f lavfi -i sine=frequency=440:sample_rate=44100 \
  -t 600 -c:v rawvideo -c:a pcm_s16le -f nut "$work/clip.nut"
"$build/kinema-tool" encode -q "$work/clip.nut" -o "$work/OPENING.VPK" --interval 4 --sound adpcm
film_bytes=$(stat -c %s "$work/OPENING.VPK")

echo "bench-images: making the HDI ($film_bytes bytes of film)"
kib=$(( (film_bytes / 1024) * 2 + 8192 ))
mkfs.fat -C -F 16 "$work/fat.img" "$kib" >/dev/null
mmd -i "$work/fat.img" ::/MOVIE
mcopy -i "$work/fat.img" "$work/OPENING.VPK" ::/MOVIE/OPENING.VPK
python3 - "$work/fat.img" "$work/GAME.HDI" <<'PY'
import struct, sys
volume, out = sys.argv[1], sys.argv[2]
sector, heads, sectors = 512, 8, 17
cylinder = sector * heads * sectors
size = open(volume, 'rb').seek(0, 2)
cylinders = 1 + (size + cylinder - 1) // cylinder
disk_bytes = cylinders * cylinder
with open(out, 'wb') as f:
    f.write(struct.pack('<8I', 0, 0, 4096, disk_bytes, sector, sectors, heads, cylinders).ljust(4096, b'\0'))
    table = bytearray(cylinder)
    table[4:8] = b'IPL1'
    entry = struct.pack('<BBHBBHBBHBBH16s', 0xA0, 0xA1, 0, 0, 0, 1, 0, 0, 1, 0, 0, cylinders - 1, b'MS-DOS 6.20     ')
    table[sector:sector + 32] = entry
    f.write(table)
    with open(volume, 'rb') as v:
        while True:
            chunk = v.read(1 << 20)
            if not chunk:
                break
            f.write(chunk)
    f.truncate(4096 + disk_bytes)
PY
rm -f "$work/fat.img"
inside="$work/GAME.HDI/MOVIE/OPENING.VPK"

seconds() { local start end; start=$(date +%s.%N); "$@" >/dev/null 2>&1; end=$(date +%s.%N); echo "$end - $start" | bc; }
play() { KINEMA_VIDEO=none KINEMA_CLOCK=fast KINEMA_AUDIO="wav:$work/play.wav" "$build/kinema" /K "$1"; }
export_wav() { "$build/kinema-tool" export -q --overwrite "$1" "$work/export.wav"; }
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

declare -a pl pi el ei
for round in 1 2 3; do
  pl+=("$(seconds play "$work/OPENING.VPK")")
  pi+=("$(seconds play "$inside")")
  el+=("$(seconds export_wav "$work/OPENING.VPK")")
  ei+=("$(seconds export_wav "$inside")")
  echo "bench-images: round $round: play ${pl[-1]} s loose, ${pi[-1]} s inside; export ${el[-1]} s loose, ${ei[-1]} s inside"
done
play_loose=$(median "${pl[@]}") play_inside=$(median "${pi[@]}")
export_loose=$(median "${el[@]}") export_inside=$(median "${ei[@]}")
printf 'bench-images: player  %.2f s loose, %.2f s inside the HDI: %.3fx (goal 1.15x)\n' \
  "$play_loose" "$play_inside" "$(echo "$play_inside / $play_loose" | bc -l)"
printf 'bench-images: export  %.2f s loose, %.2f s inside the HDI: %.3fx (goal 1.3x)\n' \
  "$export_loose" "$export_inside" "$(echo "$export_inside / $export_loose" | bc -l)"
