#!/usr/bin/env python3
"""The wait of a person opening a long film in GStreamer, one build's plugin against another's in the same run.

  scripts/bench-gst-open.py BASELINE_BUILD [BUILD] [--runs N]

BUILD (build/ by default) and BASELINE_BUILD are CMake build folders with the benchmarks and the plugin.
Each run is one process of BUILD's kinema-bench (BM_GstOpen) with each plugin in turn, alternated: a
10-minute VPK film with ADPCM sound, made once in a scratch folder, opened in `filesrc ! decodebin` from
gst_element_set_state to PAUSED, and to a seek near its end done, against its MKV export opened the same
way. Figures: min / median / max over the runs (each run's figure is the median of its opens).
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

FIGURES = ["paused_ms", "seek_done_ms", "mkv_paused_ms", "mkv_seek_done_ms"]


def one_run(bench, plugins, films):
    env = dict(os.environ, KINEMA_BENCH_GST_PLUGIN_DIR=plugins, KINEMA_BENCH_GST_FILMS=films,
               KINEMA_BENCH_GST_OPEN_ONLY="1")
    out = subprocess.run([bench, "--benchmark_filter=^BM_GstOpen/", "--benchmark_format=json"], env=env,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
    run = json.loads(out)["benchmarks"][0]
    return {name: run[name] for name in FIGURES}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("baseline")
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    bench = os.path.join(args.build, "kinema-bench")
    builds = {"baseline": os.path.join(args.baseline, "gst"), "this": os.path.join(args.build, "gst")}
    for path in [bench] + list(builds.values()):
        if not os.path.exists(path):
            sys.exit(f"bench-gst-open: no {path}")
    films = tempfile.mkdtemp(prefix="kinema-gst-open-")
    try:
        figures = {name: {figure: [] for figure in FIGURES} for name in builds}
        for _ in range(args.runs):
            for name, plugins in builds.items():
                for figure, value in one_run(bench, plugins, films).items():
                    figures[name][figure].append(value)
    finally:
        shutil.rmtree(films, ignore_errors=True)
    print(f"{'figure (ms)':<18}{'baseline min/median/max':>28}{'this min/median/max':>28}{'median ratio':>14}")
    for figure in FIGURES:
        cells = []
        for name in builds:
            v = figures[name][figure]
            cells.append(f"{min(v):.1f}/{statistics.median(v):.1f}/{max(v):.1f}")
        ratio = statistics.median(figures["baseline"][figure]) / statistics.median(figures["this"][figure])
        print(f"{figure:<18}{cells[0]:>28}{cells[1]:>28}{ratio:>13.2f}x")


if __name__ == "__main__":
    main()
