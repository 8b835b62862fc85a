#!/usr/bin/env python3
"""kinema-tool export to a folder of PNGs, one build against another in the same run.

  scripts/bench-png.py BASELINE_TOOL TOOL [--runs N] [--film FILM]

A 10-minute 128 x 120 testsrc2 film coded by TOOL's encode (or FILM) is exported to PNG frames by each
tool in turn, N alternated runs. Figures, min / median / max: CPU seconds (user + system), wall seconds,
the folder's total size; and the decoded pixels of both folders compared (ffmpeg to raw RGB).
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def export(tool, film, out):
    shutil.rmtree(out, ignore_errors=True)
    start = time.monotonic()
    child = subprocess.Popen([tool, "export", film, out + "/", "--quiet"], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"bench-png: {tool} export failed")
    size = sum(os.path.getsize(os.path.join(out, name)) for name in os.listdir(out) if name.endswith(".png"))
    return usage.ru_utime + usage.ru_stime, wall, size


def pixels(folder):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(folder, "frame-%06d.png"), "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], stdout=subprocess.PIPE, check=True).stdout
    return hashlib.sha256(raw).hexdigest()


def spread(values, unit):
    return f"{min(values):.3f}/{statistics.median(values):.3f}/{max(values):.3f} {unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("baseline")
    parser.add_argument("tool")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--film")
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="kinema-bench-png-")
    try:
        film = args.film
        if film is None:
            source = os.path.join(scratch, "source.mkv")
            film = os.path.join(scratch, "LONG.VPK")
            subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=128x120:rate=15", "-t", "600",
                            "-c:v", "ffv1", source], check=True)
            subprocess.run([args.tool, "encode", source, "-o", film, "--quiet"], check=True)
        tools = {"baseline": args.baseline, "this": args.tool}
        figures = {name: {"cpu": [], "wall": [], "size": []} for name in tools}
        for _ in range(args.runs):
            for name, tool in tools.items():
                cpu, wall, size = export(tool, film, os.path.join(scratch, name))
                figures[name]["cpu"].append(cpu)
                figures[name]["wall"].append(wall)
                figures[name]["size"].append(size / 1e6)
        same = pixels(os.path.join(scratch, "baseline")) == pixels(os.path.join(scratch, "this"))
        for name in tools:
            f = figures[name]
            print(f"{name:<9} CPU {spread(f['cpu'], 's')}  wall {spread(f['wall'], 's')}  size {spread(f['size'], 'MB')}")
        for figure in ["cpu", "wall", "size"]:
            ratio = statistics.median(figures["this"][figure]) / statistics.median(figures["baseline"][figure])
            print(f"{figure}: this / baseline = {ratio:.3f} (medians)")
        print("decoded pixels: " + ("the same" if same else "DIFFERENT"))
        if not same:
            sys.exit(1)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
