#!/usr/bin/env python3
"""kinema-tool encode's memory and speed, one build against another in the same run, and its films byte for byte.

  scripts/bench-encode.py BASELINE_TOOL TOOL [--runs N] [--cores LIST] [--skip-long] [--skip-films]

Sources are made with ffmpeg's lavfi (testsrc, mandelbrot, noise, a still; sine and noise sound) into
Matroska/NUT files in a scratch folder. Figures, each as min / median / max of N alternated runs:
  - peak RSS of encoding a 640 x 480 source with sound of 10, 100 and 1000 s to VPK;
  - real-time factors and CPU seconds of a 2-min 128 x 120 and a 10-min 640 x 480 source with sound, the
    baseline, the tool and the tool with --threads 1, every film compared byte for byte;
  - (unless --skip-films) every kind of film from every source, with and without sound and at several
    gains, from both tools and from the tool on one thread: the same bytes and the same messages.
The tools run pinned to --cores (taskset; all cores this process may use by default).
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


def run(argv, cores, check=True):
    """Wall seconds, peak RSS (MB), exit code, standard error and CPU seconds (user + system) of one run of argv."""
    start = time.monotonic()
    prefix = ["taskset", "-c", cores] if cores else []
    child = subprocess.Popen(prefix + argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = child.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    child.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if check and code != 0:
        sys.exit(f"failed: {' '.join(argv)}\n{err}")
    return wall, usage.ru_maxrss / 1024.0, code, err, usage.ru_utime + usage.ru_stime


def spread(values, digits=2):
    return f"{min(values):.{digits}f} / {statistics.median(values):.{digits}f} / {max(values):.{digits}f}"


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def source(folder, seconds, width, height):
    path = os.path.join(folder, f"src-{width}x{height}-{seconds}.mkv")
    if not os.path.exists(path):
        ffmpeg("-f", "lavfi", "-i", f"testsrc=size={width}x{height}:rate=15:duration={seconds}", "-f", "lavfi",
               "-i", f"sine=frequency=440:beep_factor=4:sample_rate=44100:duration={seconds}",
               "-c:v", "mpeg4", "-q:v", "4", "-c:a", "flac", "-shortest", path)
    return path


def film_sources(folder):
    """Short sources of every sort: name -> path."""
    s = {}
    def at(name):
        s[name] = os.path.join(folder, name)
        return s[name]
    ffmpeg("-f", "lavfi", "-i", "nullsrc=s=160x120:r=15:d=5,geq=random(1)*255:128:128", "-f", "lavfi",
           "-i", "anoisesrc=d=5:c=white:r=44100:a=0.9", "-c:v", "ffv1", "-c:a", "flac", "-shortest", at("noise.mkv"))
    ffmpeg("-f", "lavfi", "-i", "testsrc=s=320x240:r=15:d=5", "-f", "lavfi",
           "-i", "sine=f=440:beep_factor=4:sample_rate=44100:d=5", "-c:v", "mpeg4", "-q:v", "4", "-c:a", "flac",
           "-shortest", at("testsrc.mkv"))
    ffmpeg("-f", "lavfi", "-i", "mandelbrot=s=256x192:r=15", "-t", "5", "-f", "lavfi",
           "-i", "sine=f=300:sample_rate=48000:d=5", "-c:v", "ffv1", "-c:a", "pcm_s16le", "-shortest", at("mandel.nut"))
    ffmpeg("-f", "lavfi", "-i", "testsrc=s=128x120:r=15:d=5", "-an", "-c:v", "ffv1", at("silent.mkv"))
    # Floating-point sound beyond full scale, from its third second.
    ffmpeg("-f", "lavfi", "-i", "testsrc=s=128x120:r=15:d=5", "-f", "lavfi",
           "-i", "aevalsrc=1.3*sin(2*PI*220*t)*gt(t\\,2):s=48000:d=5", "-c:v", "ffv1", "-c:a", "pcm_f32le",
           "-shortest", at("loud.mkv"))
    ffmpeg("-f", "lavfi", "-i", "color=c=red:s=128x120:d=1", "-frames:v", "1", at("still.png"))
    ffmpeg("-f", "lavfi", "-i", "aevalsrc=1.6*sin(2*PI*220*t)|0.5*sin(2*PI*330*t):s=44100:d=6", "-c:a", "pcm_f32le",
           at("song.wav"))
    return s


def compare_films(folder, tools, cores):
    s = film_sources(folder)
    cases = []
    for name in ("noise.mkv", "testsrc.mkv", "mandel.nut", "silent.mkv", "loud.mkv"):
        for ext in ("VPK", "VDT", "V16", "SVD", "SVX"):
            cases.append((s[name], ext, []))
        for opts in (["--gain", "-3"], ["--gain", "0"], ["--gain", "6"], ["--max-frames", "10"], ["--sound", "none"]):
            cases.append((s[name], "VPK", opts))
        cases += [(s[name], "V16", ["--sound", "pcm44"]), (s[name], "VDT", ["--sound", "pcm33"]),
                  (s[name], "SVD", ["--size", "192x128", "--fit", "crop"])]
    for opts in ([], ["--gain", "0"], ["--gain", "-2"]):
        cases.append((s["still.png"], "VPK", ["--audio", s["song.wav"]] + opts))
    cases += [(s["still.png"], "V16", ["--audio", s["song.wav"], "--sound", "pcm44"]),
              (s["silent.mkv"], "VPK", ["--sound", "adpcm"]), (s["testsrc.mkv"], "VPK", ["--audio", s["song.wav"]])]
    differ = 0
    for src, ext, opts in cases:
        outs = {}
        for name, extra in (("baseline", []), ("tool", []), ("tool1", ["--threads", "1"])):
            out = os.path.join(folder, f"{name}.{ext}")
            _, _, code, err, _ = run([tools[name], "encode", src, "-o", out, "-y"] + opts + extra, cores, check=False)
            outs[name] = (code, err.replace(out, "OUT"), open(out, "rb").read() if code == 0 else b"")
        if not outs["baseline"] == outs["tool"] == outs["tool1"]:
            differ += 1
            print(f"  differs: {os.path.basename(src)} to {ext} {' '.join(opts)}")
    print(f"  {len(cases)} films, each from the baseline, the tool and the tool on one thread: "
          f"{len(cases) - differ} the same, {differ} differ", flush=True)
    return differ == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("baseline")
    parser.add_argument("tool")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cores", default="")
    parser.add_argument("--skip-long", action="store_true", help="leave out the 1000 s source")
    parser.add_argument("--skip-films", action="store_true")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    tools = {"baseline": os.path.abspath(args.baseline), "tool": tool, "tool1": tool}
    extra = {"baseline": [], "tool": [], "tool1": ["--threads", "1"]}
    folder = tempfile.mkdtemp(prefix="kinema-bench-encode-", dir=os.getcwd())
    same = True
    try:
        def encode(name, src, out):
            path = os.path.join(folder, f"{name}-{out}")
            wall, rss, _, _, cpu = run([tools[name], "encode", src, "-o", path, "-y", "-q"] + extra[name], args.cores)
            return wall, rss, path, cpu

        print("encode peak RSS, 640 x 480 source with sound, to VPK (MB)")
        for seconds in [10, 100] + ([] if args.skip_long else [1000]):
            src = source(folder, seconds, 640, 480)
            rss = {"baseline": [], "tool": []}
            for _ in range(args.runs):
                for name in rss:
                    _, r, _, _ = encode(name, src, f"M{seconds}.VPK")
                    rss[name].append(r)
            films = [os.path.join(folder, f"{n}-M{seconds}.VPK") for n in rss]
            same &= filecmp.cmp(films[0], films[1], shallow=False)
            print(f"  {seconds:5d} s  baseline {spread(rss['baseline'], 1)}   tool {spread(rss['tool'], 1)}   "
                  f"films the same: {filecmp.cmp(films[0], films[1], shallow=False)}", flush=True)

        print("encode speed, x real time, source with sound, to VPK")
        for seconds, width, height in ((120, 128, 120), (600, 640, 480)):
            src = source(folder, seconds, width, height)
            walls = {n: [] for n in tools}
            cpus = {n: [] for n in tools}
            for _ in range(args.runs):
                for name in tools:
                    wall, _, _, cpu = encode(name, src, f"S{seconds}.VPK")
                    walls[name].append(wall)
                    cpus[name].append(cpu)
            films = [os.path.join(folder, f"{n}-S{seconds}.VPK") for n in tools]
            alike = all(filecmp.cmp(films[0], f, shallow=False) for f in films[1:])
            same &= alike
            rtf = {n: [seconds / w for w in walls[n]] for n in walls}
            ratio = [b / t for b, t in zip(walls["baseline"], walls["tool"])]
            print(f"  {seconds} s {width} x {height}: baseline {spread(rtf['baseline'], 1)}   tool {spread(rtf['tool'], 1)}   "
                  f"tool --threads 1 {spread(rtf['tool1'], 1)}", flush=True)
            print(f"  {'':18s} tool against baseline, run by run: {spread(ratio)} x as fast; "
                  f"the three films the same: {alike}", flush=True)
            print(f"  {'':18s} CPU seconds: baseline {spread(cpus['baseline'], 1)}   tool {spread(cpus['tool'], 1)}   "
                  f"tool --threads 1 {spread(cpus['tool1'], 1)}", flush=True)

        if not args.skip_films:
            print("films byte for byte")
            same &= compare_films(folder, tools, args.cores)
    finally:
        shutil.rmtree(folder)
    sys.exit(0 if same else 1)


if __name__ == "__main__":
    main()
