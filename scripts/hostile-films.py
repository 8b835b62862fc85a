#!/usr/bin/env python3
"""Runs generated hostile films through kinema-tool thumbnail, info and export.

Each film is a header of one of the three layouts with its numbers taken from
edge values (0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF) or at random,
then cut short, padded, or with bytes flipped. Every run must end with exit
code 0 or 1 (no signal, no abort, no sanitizer report), within its time, with
no single allocation over --memory-mb, and leave nothing beside the film.
Each run's peak resident memory is measured; with --rss-limit-mb (for a plain
build: a sanitized one holds shadow memory of its own) a run over it is a
finding too.

  scripts/hostile-films.py [--tool build/sanitize/kinema-tool] [--count 5000] [--jobs 4] [--seed 1]
  scripts/hostile-films.py --tool build/kinema-tool --rss-limit-mb 300
"""
import argparse
import concurrent.futures
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading

EDGES = [0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF]
KINDS = [".VDT", ".V16", ".VPK", ".SVD", ".SVX"]


def number(rng, bits, usual):
    roll = rng.random()
    if roll < 0.6:
        return usual
    if roll < 0.9:
        return rng.choice(EDGES) & ((1 << bits) - 1)
    return rng.getrandbits(bits)


def film(rng):
    ext = rng.choice(KINDS)
    sjv = ext in (".SVD", ".SVX")
    vpk = ext == ".VPK"
    comment = bytes(rng.getrandbits(8) & 0x7F or 0x41 for _ in range(rng.choice([0, 1, 4, 2047, 2048])))
    comment = comment.replace(b"\n", b"A")
    body = (b"SjV" if sjv else b"SiV") + comment + b"\n"
    if sjv:
        height = number(rng, 16, rng.choice([120, 96, 0]))
        width = number(rng, 16, rng.choice([128, 160, 192]))
        body += struct.pack(">HH", height, width)
        h = height - 0x10000 if height & 0x8000 else height
        w = width - 0x10000 if width & 0x8000 else width
        picture = 49152 if height == 0 else (w * h * 2) & 0xFFFFFFFF
    else:
        picture = number(rng, 32, 30720)
        body += struct.pack(">I", picture)
    body += os.urandom(min(picture, 70000))
    audio = number(rng, 32, rng.choice([0, 64, 1000]))
    interval = number(rng, 32, 4)
    fmt = number(rng, 32, rng.choice([4, 512, 513]))
    frames = number(rng, 32, 3)
    body += struct.pack(">III", number(rng, 32, 0), number(rng, 32, 0), audio)
    body += os.urandom(min(audio, 20000))
    body += struct.pack(">III", interval, fmt, frames)
    sizes = []
    if vpk:
        entries = number(rng, 16, 3)
        sizes = [number(rng, 16, 200) for _ in range(min(entries, 20000))]
        prefix = b"VPK001" + struct.pack(">I", number(rng, 32, len(body))) + b"\0\0" + struct.pack(">H", entries)
        prefix += b"\0" * (49 - len(prefix))
        body = prefix + body + b"".join(struct.pack(">H", s) for s in sizes)
    record = (picture if not vpk else 200) + min(audio, 20000)
    body += os.urandom(min(record * min(frames, 4), 400000))
    roll = rng.random()
    if roll < 0.25:
        body = body[: rng.randrange(len(body) + 1)]
    elif roll < 0.45:
        body = bytearray(body)
        for _ in range(rng.randrange(1, 9)):
            body[rng.randrange(len(body))] = rng.getrandbits(8)
        body = bytes(body)
    return ext, body


def run_measured(command, env, timeout):
    """The exit code (negative for a signal, "timeout"), standard error and peak RSS in KiB of one run."""
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=err)
        timed_out = threading.Event()

        def stop():
            timed_out.set()
            proc.kill()

        timer = threading.Timer(timeout, stop)
        timer.start()
        _, status, usage = os.wait4(proc.pid, 0)
        timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        text = err.read().decode("utf-8", "replace")
    return ("timeout" if timed_out.is_set() else proc.returncode), text, usage.ru_maxrss


def kind_of(code):
    if code == "timeout":
        return "timeout"
    if code < 0 or code >= 128:
        return "signal or abort"
    if code in (86, 87):
        return "sanitizer report"
    return "other exit code"


def run_one(args, index):
    rng = random.Random(args.seed * 1_000_003 + index)
    ext, body = film(rng)
    work = tempfile.mkdtemp(prefix="kinema-hostile-")
    name = "F" + ext
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(body)
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":max_allocation_size_mb=%d:allocator_may_return_null=0"
                           ":exitcode=86:detect_leaks=1" % args.memory_mb)
    env["UBSAN_OPTIONS"] = env.get("UBSAN_OPTIONS", "") + ":halt_on_error=1:exitcode=87"
    findings = []
    codes = []
    peaks = []
    runs = [
        ["thumbnail", "--overwrite", path, os.path.join(work, "t.png")],
        ["info", "--json", path],
        ["export", path, os.path.join(work, "frames"), "--to", "3"],
    ]
    for run in runs:
        code, err, peak = run_measured([args.tool] + run, env, args.timeout)
        codes.append(code)
        peaks.append((peak, "%s of film %d" % (run[0], index)))
        if code not in (0, 1):
            findings.append((kind_of(code), "%s %s: exit %s: %s" % (run[0], name, code,
                                                                     err.strip().splitlines()[-1:] or "")))
        if args.rss_limit_mb and peak >= args.rss_limit_mb * 1024:
            findings.append(("over the memory limit", "%s %s: peak RSS %d MB" % (run[0], name, peak // 1024)))
        for leftover in os.listdir(work):
            if leftover == name or (code == 0 and leftover in ("t.png", "frames")):
                continue
            findings.append(("left behind", "%s %s: left %s" % (run[0], name, leftover)))
        for made in ("t.png", "frames"):
            target = os.path.join(work, made)
            if os.path.isdir(target):
                shutil.rmtree(target)
            elif os.path.exists(target):
                os.unlink(target)
    if findings and args.keep:
        os.makedirs(args.keep, exist_ok=True)
        shutil.copy(path, os.path.join(args.keep, "film-%d%s" % (index, ext)))
    shutil.rmtree(work)
    return findings, codes, peaks


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", default="build/sanitize/kinema-tool")
    parser.add_argument("--count", type=int, default=5000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--memory-mb", type=int, default=300, dest="memory_mb")
    parser.add_argument("--rss-limit-mb", type=int, default=0, dest="rss_limit_mb",
                        help="a run whose peak resident memory reaches this is a finding")
    parser.add_argument("--keep", default="", help="copy each film with a finding into this directory")
    args = parser.parse_args()
    failures = 0
    done = 0
    kinds = {}
    peaks = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for index, (findings, codes, film_peaks) in enumerate(pool.map(lambda i: run_one(args, i), range(args.count))):
            done += codes.count(0)
            peaks += film_peaks
            for kind, finding in findings:
                kinds[kind] = kinds.get(kind, 0) + 1
                print(finding, flush=True)
            failures += bool(findings)
            if (index + 1) % 500 == 0:
                print("hostile-films: %d films, %d with findings" % (index + 1, failures), flush=True)
    print("hostile-films: %d films x 3 runs (thumbnail, info --json, export): %d runs done (exit 0), the others "
          "refused (exit 1); %d films with findings" % (args.count, done, failures))
    print("hostile-films: findings by kind: " +
          (", ".join("%s %d" % item for item in sorted(kinds.items())) or "none (0 signals or aborts, "
           "0 sanitizer reports, 0 timeouts, nothing left behind)"))
    peaks.sort()
    if peaks:
        print("hostile-films: peak resident memory of a run: min %.1f MB, median %.1f MB, max %.1f MB (%s)%s" %
              (peaks[0][0] / 1024, peaks[len(peaks) // 2][0] / 1024, peaks[-1][0] / 1024, peaks[-1][1],
               " (limit %d MB)" % args.rss_limit_mb if args.rss_limit_mb else ""))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
