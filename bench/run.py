#!/usr/bin/env python3
"""Times dirarad beside the programs a user would otherwise write, on the
same inputs, side by side in one run: several runs each, medians, ratios
pair by pair, peak memory from /usr/bin/time. Run by hand: bench/run."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = int(os.environ.get("RUNS", "5"))


def sh(*args, **kwargs):
    subprocess.run(args, check=True, **kwargs)


def build_peers(work):
    peers = os.path.join(ROOT, "bench", "peers")
    cc = shutil.which("cc") or "gcc"
    sh(cc, "-O2", "-o", f"{work}/peer_buffered", f"{peers}/peer_list.c")
    sh(cc, "-O2", "-DONE_WRITE_A_RECORD", "-o", f"{work}/peer_pwrite", f"{peers}/peer_list.c")
    sh(cc, "-O2", "-o", f"{work}/peer_rumours", f"{peers}/peer_rumours.c")


def timed(command, directory, stdout_path):
    """Wall seconds (measured here, around /usr/bin/time) and peak RSS in
    KiB (from /usr/bin/time) of one run."""
    with open(stdout_path, "wb") as out:
        start = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", f"{directory}/.time"] + command,
                                cwd=directory, stdout=out, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit(f"{command[0]} failed")
    rss = open(f"{directory}/.time").read().split()[-1]
    return wall, int(rss)


def measure(name, command, directory, stdout_path):
    walls, rsses = [], []
    for _ in range(RUNS):
        wall, rss = timed(command, directory, stdout_path)
        walls.append(wall)
        rsses.append(rss)
    return name, statistics.median(walls), max(rsses)


def main():
    binary = os.path.join(ROOT, "build", "release", "dirarad")
    if not os.path.exists(binary):
        raise SystemExit("build first: cmake --preset release && cmake --build --preset release")
    data = os.path.join(ROOT, "build", "bench-data")
    os.makedirs(data, exist_ok=True)
    if not os.path.exists(f"{data}/RUMOURS.BBS"):
        sh(sys.executable, os.path.join(ROOT, "bench", "generate.py"), data)
    work = tempfile.mkdtemp(prefix="dirarad-bench-")
    build_peers(work)
    for name in ("BIG.TXT", "SMALL.TXT", "RUMOURS.BBS"):
        os.symlink(f"{data}/{name}", f"{work}/{name}")

    mawk = shutil.which("mawk")
    gawk = shutil.which("gawk")
    awk_script = os.path.join(ROOT, "bench", "peers", "peer.awk")
    python_script = os.path.join(ROOT, "bench", "peers", "peer.py")
    cases = [
        ("1.5M-line list", "BIG.TXT", [
            ("dirarad", [binary, "big.txt"]),
            ("mawk", [mawk, "-f", awk_script, "BIG.TXT"] if mawk else None),
            ("gawk", [gawk, "-f", awk_script, "BIG.TXT"] if gawk else None),
            ("python", [sys.executable, python_script, "BIG.TXT"]),
            ("C, pwrite a record", [f"{work}/peer_pwrite", "BIG.TXT"]),
            ("C, buffered", [f"{work}/peer_buffered", "BIG.TXT"]),
        ]),
        ("10k-line list", "SMALL.TXT", [
            ("dirarad", [binary, "small.txt"]),
            ("mawk", [mawk, "-f", awk_script, "SMALL.TXT"] if mawk else None),
            ("C, buffered", [f"{work}/peer_buffered", "SMALL.TXT"]),
        ]),
        ("400k-record rumours file", "RUMOURS.BBS", [
            ("dirarad", [binary, "rumours.bbs", "/e"]),
            ("C, buffered", [f"{work}/peer_rumours", "RUMOURS.BBS"]),
        ]),
    ]
    for stdout_name, stdout_path in (("/dev/null", "/dev/null"), ("a file", f"{work}/out.txt")):
        print(f"\n## standard output to {stdout_name}, median of {RUNS} runs")
        print(f"{'input':<26} {'program':<20} {'wall s':>8} {'peak KiB':>9} {'dirarad / it':>13}")
        for title, _, programs in cases:
            results = [measure(n, c, work, stdout_path) for n, c in programs if c]
            ours = results[0][1]
            for name, wall, rss in results:
                ratio = "" if name == "dirarad" else f"{ours / wall:.3f}" if wall > 0 else "inf"
                print(f"{title:<26} {name:<20} {wall:>8.3f} {rss:>9} {ratio:>13}")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
