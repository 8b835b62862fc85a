#!/usr/bin/env python3
"""kinema-tool's memory and speed on long films, one build against another in the same run.

  scripts/bench-tools-stream.py BASELINE_TOOL TOOL [--runs N] [--long] [--cores LIST]

Both tools run on the same sources, in turn, each case N times (3 by default); every figure is
given as min / median / max, the tool's beside the baseline's, and every film both encode is
compared byte for byte. Sources are made with ffmpeg's lavfi testsrc and sine (in a scratch
folder); the WAV export is timed against sox decoding the same samples from FLAC into a WAV
(sox and flac from Debian). --long adds the 1000 s films (a few minutes more). The tools run
pinned to --cores (taskset, 0-5 by default); "one core" runs pin them to the first of those.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv, cores):
    """Wall seconds and peak RSS (MB) of one run of argv (pinned to `cores`)."""
    start = time.monotonic()
    child = subprocess.Popen(["taskset", "-c", cores] + argv, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    err = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{err}")
    return wall, usage.ru_maxrss / 1024.0


def spread(values, digits=2):
    return f"{min(values):.{digits}f} / {statistics.median(values):.{digits}f} / {max(values):.{digits}f}"


def source(folder, seconds, width, height):
    path = os.path.join(folder, f"src-{width}x{height}-{seconds}.mkv")
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                        f"testsrc=size={width}x{height}:rate=15:duration={seconds}", "-f", "lavfi",
                        "-i", f"sine=frequency=440:beep_factor=4:sample_rate=44100:duration={seconds}",
                        "-c:v", "mpeg4", "-q:v", "4", "-c:a", "flac", "-shortest", path], check=True)
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("baseline")
    parser.add_argument("tool")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--long", action="store_true")
    parser.add_argument("--cores", default="0-5")
    args = parser.parse_args()
    tools = {"baseline": os.path.abspath(args.baseline), "tool": os.path.abspath(args.tool)}
    one_core = args.cores.split(",")[0].split("-")[0]
    lengths = [10, 100] + ([1000] if args.long else [])
    encode_lengths = [10, 100, 600] + ([1000] if args.long else [])
    folder = tempfile.mkdtemp(prefix="kinema-bench-stream-", dir=os.getcwd())
    try:
        def encode(name, src, out, cores):
            path = os.path.join(folder, f"{name}-{out}")
            return run([tools[name], "encode", src, "-o", path, "-y", "-q"], cores), path

        def compare(what, cases):
            """cases: name -> list of (wall, rss)."""
            for name in ("baseline", "tool"):
                walls = [c[0] for c in cases[name]]
                rss = [c[1] for c in cases[name]]
                print(f"  {what:44s} {name:8s} wall s {spread(walls)}   peak RSS MB {spread(rss, 1)}",
                      flush=True)

        print("encode, 640 x 480 source with sound, to VPK")
        for seconds in encode_lengths:
            src = source(folder, seconds, 640, 480)
            cases = {"baseline": [], "tool": []}
            for _ in range(args.runs):
                for name in cases:
                    figures, path = encode(name, src, f"E{seconds}.VPK", args.cores)
                    cases[name].append(figures)
            same = filecmp.cmp(os.path.join(folder, f"baseline-E{seconds}.VPK"),
                               os.path.join(folder, f"tool-E{seconds}.VPK"), shallow=False)
            compare(f"{seconds} s", cases)
            rtf = {n: [seconds / c[0] for c in cases[n]] for n in cases}
            print(f"  {'':44s} x real time: baseline {spread(rtf['baseline'], 1)}, tool "
                  f"{spread(rtf['tool'], 1)}; films the same: {same}", flush=True)

        print("encode, 2 min 128 x 120 source with sound, to VPK: all cores against one")
        src = source(folder, 120, 128, 120)
        for cores, label in ((args.cores, f"cores {args.cores}"), (one_core, "one core")):
            cases = {"baseline": [], "tool": []}
            for _ in range(args.runs):
                for name in cases:
                    figures, _ = encode(name, src, f"S-{label.replace(' ', '')}.VPK", cores)
                    cases[name].append(figures)
            compare(label, cases)
            rtf = {n: [120 / c[0] for c in cases[n]] for n in cases}
            print(f"  {'':44s} x real time: baseline {spread(rtf['baseline'], 1)}, tool "
                  f"{spread(rtf['tool'], 1)}", flush=True)
        films = [os.path.join(folder, f"{n}-S-{l}.VPK") for n in ("baseline", "tool") for l in ("cores" + args.cores, "onecore")]
        print(f"  the four films the same: {all(filecmp.cmp(films[0], f, shallow=False) for f in films[1:])}")

        print("export memory, films with ADPCM sound (the tool's encode of a 128 x 120 source)")
        for seconds in lengths + [600]:
            src = source(folder, seconds, 128, 120)
            _, film = encode("tool", src, f"F{seconds}.VPK", args.cores)
            for sink in ("wav", "mp4"):
                cases = {"baseline": [], "tool": []}
                outs = {}
                for _ in range(args.runs):
                    for name in cases:
                        outs[name] = os.path.join(folder, f"{name}-F{seconds}.{sink}")
                        cases[name].append(run([tools[name], "export", film, outs[name], "-y", "-q"], args.cores))
                compare(f"{seconds} s to .{sink}", cases)
                if sink == "wav":
                    print(f"  {'':44s} WAVs the same: {filecmp.cmp(outs['baseline'], outs['tool'], shallow=False)}")
            if seconds == 600:
                flac = os.path.join(folder, "F600.flac")
                subprocess.run(["flac", "-s", "-f", "-o", flac, os.path.join(folder, "tool-F600.wav")], check=True)
                cases = {"baseline": [], "tool": [], "sox": []}
                for _ in range(args.runs):
                    for name in ("baseline", "tool"):
                        cases[name].append(run([tools[name], "export", film, os.path.join(folder, f"{name}-T.wav"),
                                                "-y", "-q"], one_core))
                    cases["sox"].append(run(["sox", flac, os.path.join(folder, "sox.wav")], one_core))
                print("WAV export of the 10-min film against sox decoding its FLAC, one core")
                for name in cases:
                    walls = [c[0] for c in cases[name]]
                    print(f"  {name:8s} wall s {spread(walls, 3)}   peak RSS MB {spread([c[1] for c in cases[name]], 1)}")
                for name in ("baseline", "tool"):
                    ratios = [a[0] / b[0] for a, b in zip(cases[name], cases["sox"])]
                    print(f"  {name:8s} x sox (run by run): {spread(ratios)}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
