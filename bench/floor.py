#!/usr/bin/env python3
"""dirarad by name beside its floor: the small buffered C programs of
bench/peers that do the same work (read the input, echo each kept tagline
with CR LF to standard output and write the 65-byte records, each through a
1 MiB buffer). Runs alternate, dirarad then the floor, pair after pair, with
the inputs and the tag files in a tmpfs so that the disk's writeback does
not decide; the figure is the median of the pairs' wall ratios. Beside it:
the instructions each executes (perf stat, one run) and the peak RSS
(/usr/bin/time). BEFORE=path/to/an/earlier/dirarad adds that build, paired
with the floor in the same rounds. Run by hand: bench/run floor."""
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAIRS = int(os.environ.get("PAIRS", "11"))
TMPFS = os.environ.get("TMPFS", "/dev/shm")


def build_floors(work):
    peers = os.path.join(ROOT, "bench", "peers")
    cc = shutil.which("cc") or "gcc"
    for name in ("peer_list", "peer_rumours"):
        subprocess.run([cc, "-O2", "-o", f"{work}/{name}", f"{peers}/{name}.c"], check=True)


def wall(command, work):
    """Wall seconds of one run, standard output to /dev/null."""
    start = time.perf_counter()
    subprocess.run(command, cwd=work, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def instructions(command, work):
    """Instructions (user and kernel) of one run, from perf stat; None without perf."""
    if not shutil.which("perf"):
        return None
    result = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions"] + command,
                            cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    for line in result.stderr.splitlines():
        fields = line.split(",")
        if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
            return int(fields[0])
    return None


def peak_rss(command, work):
    """Peak RSS in KiB of one run, from /usr/bin/time."""
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", f"{work}/.rss"] + command, cwd=work,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return int(open(f"{work}/.rss").read().split()[-1])


def main():
    binary = os.path.join(ROOT, "build", "release", "dirarad")
    data = os.path.join(ROOT, "build", "bench-data")
    os.makedirs(data, exist_ok=True)
    if not os.path.exists(f"{data}/RUMOURS.BBS"):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), data],
                       check=True)
    work = tempfile.mkdtemp(prefix="dirarad-floor-", dir=TMPFS)
    try:
        build_floors(work)
        for name in ("BIG.TXT", "RUMOURS.BBS"):
            shutil.copy(f"{data}/{name}", f"{work}/{name}")
        programs = [("dirarad", binary)]
        if os.environ.get("BEFORE"):
            programs.append(("earlier dirarad", os.path.abspath(os.environ["BEFORE"])))
        cases = [("1.5M-line list", ["big.txt"], [f"{work}/peer_list", "BIG.TXT"]),
                 ("400,000-record rumours file", ["rumours.bbs", "/e"],
                  [f"{work}/peer_rumours", "RUMOURS.BBS"])]
        print(f"median of {PAIRS} alternating pairs, files in {TMPFS}, standard output /dev/null")
        print(f"{'input':<28} {'program':<16} {'wall s':>7} {'/ floor':>8} {'M instr':>8} "
              f"{'peak KiB':>9}")
        for title, arguments, floor in cases:
            rows = [(name, [path] + arguments) for name, path in programs] + [("floor", floor)]
            walls = {name: [] for name, _ in rows}
            ratios = {name: [] for name, _ in rows}
            for _ in range(PAIRS):
                for name, command in rows[:-1]:
                    ours = wall(command, work)
                    theirs = wall(floor, work)
                    walls[name].append(ours)
                    walls["floor"].append(theirs)
                    ratios[name].append(ours / theirs)
            for name, command in rows:
                count = instructions(command, work)
                shown = f"{count / 1e6:>8.0f}" if count else f"{'':>8}"
                ratio = f"{statistics.median(ratios[name]):>8.2f}" if ratios[name] else f"{'':>8}"
                print(f"{title:<28} {name:<16} {statistics.median(walls[name]):>7.3f} {ratio} "
                      f"{shown} {peak_rss(command, work):>9}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
