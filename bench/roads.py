#!/usr/bin/env python3
"""Times dirarad on each road a user takes with the same input: a named
file, a file redirected into CON, a pipe into CON, beside cat and mawk on
the same road. The roads of one input are run in turn, round after round,
so that they share whatever the machine is doing; medians, each road's
ratio to the named file, and dirarad's peak RSS (from /usr/bin/time). Run
by hand: bench/run roads."""
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = int(os.environ.get("RUNS", "11"))


def prepare(data, work):
    """The inputs in the work directory: the 1.5M-line list, its first
    400,000 lines, and the first 100,000 records of the rumours file."""
    big = f"{data}/BIG.TXT"
    os.symlink(big, f"{work}/BIG.TXT")
    with open(big, "rb") as source, open(f"{work}/L400K.TXT", "wb") as out:
        for _ in range(400_000):
            out.write(source.readline())
    with open(f"{data}/RUMOURS.BBS", "rb") as source, open(f"{work}/R100K.BBS", "wb") as out:
        out.write(source.read(100_000 * 256))


def run_road(command, work):
    """Wall seconds of one run of a shell command, and the peak RSS in KiB
    that /usr/bin/time wrote for dirarad (0 when it did not run)."""
    rss_file = f"{work}/.rss"
    if os.path.exists(rss_file):
        os.remove(rss_file)
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    rss = int(open(rss_file).read().split()[-1]) if os.path.exists(rss_file) else 0
    return wall, rss


def measure(title, roads, work):
    walls = {name: [] for name, _ in roads}
    rss = {name: 0 for name, _ in roads}
    for _ in range(RUNS):
        for name, command in roads:
            wall, peak = run_road(command, work)
            walls[name].append(wall)
            rss[name] = max(rss[name], peak)
    base = statistics.median(walls[roads[0][0]])
    print(f"\n## {title}, median of {RUNS} rounds")
    print(f"{'road':<44} {'wall s':>8} {'/ named file':>13} {'dirarad peak KiB':>17}")
    for name, _ in roads:
        wall = statistics.median(walls[name])
        peak = str(rss[name]) if rss[name] else ""
        print(f"{name:<44} {wall:>8.3f} {wall / base:>13.2f} {peak:>17}")


def main():
    binary = os.path.join(ROOT, "build", "release", "dirarad")
    data = os.path.join(ROOT, "build", "bench-data")
    os.makedirs(data, exist_ok=True)
    if not os.path.exists(f"{data}/RUMOURS.BBS"):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), data], check=True)
    work = tempfile.mkdtemp(prefix="dirarad-roads-")
    prepare(data, work)
    dirarad = f"/usr/bin/time -f %M -o .rss {shlex.quote(binary)}"
    awk = shlex.quote(os.path.join(ROOT, "bench", "peers", "peer.awk"))
    for title, name in (("400,000-line list", "L400K.TXT"), ("1.5M-line list", "BIG.TXT")):
        measure(title, [
            (f"dirarad {name.lower()} > /dev/null", f"{dirarad} {name.lower()} > /dev/null"),
            (f"dirarad con < {name} > /dev/null", f"{dirarad} con < {name} > /dev/null"),
            (f"cat {name} | dirarad con > /dev/null", f"cat {name} | {dirarad} con > /dev/null"),
            (f"cat {name} > /dev/null", f"cat {name} > /dev/null"),
            (f"cat {name} | mawk -f peer.awk > /dev/null", f"cat {name} | mawk -f {awk} > /dev/null"),
        ], work)
    measure("100,000-record rumours file", [
        ("dirarad r100k.bbs /e > /dev/null", f"{dirarad} r100k.bbs /e > /dev/null"),
        ("dirarad con /e < R100K.BBS > /dev/null", f"{dirarad} con /e < R100K.BBS > /dev/null"),
        ("cat R100K.BBS | dirarad con /e > /dev/null", f"cat R100K.BBS | {dirarad} con /e > /dev/null"),
        ("cat R100K.BBS > /dev/null", "cat R100K.BBS > /dev/null"),
    ], work)
    subprocess.run(["rm", "-rf", work], check=True)


if __name__ == "__main__":
    main()
