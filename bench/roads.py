#!/usr/bin/env python3
"""Times dirarad on each road a user takes with the same input: a named
file, a file redirected into CON, a pipe into CON, beside cat and mawk on
the same road; and at a terminal (a pseudo-terminal of 80 x 25 whose
reader answers the cursor query at once, and a tmux pane of that size),
beside cat of the same list to the same terminal. The roads of one input
are run in turn, round after round, so that they share whatever the
machine is doing; medians, each road's ratio to the first, the bytes that
reached the pseudo-terminal, and dirarad's peak RSS (from /usr/bin/time).
Run by hand: bench/run roads (all of them), bench/run roads files, or
bench/run roads terminal (BEFORE=path/to/an/earlier/dirarad adds it to
each)."""
import fcntl
import os
import shlex
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = int(os.environ.get("RUNS", "11"))


def prepare(data, work):
    """The inputs in the work directory: the 1.5M-line list, its first
    400,000 and 100,000 lines, and the first 100,000 records of the
    rumours file."""
    big = f"{data}/BIG.TXT"
    os.symlink(big, f"{work}/BIG.TXT")
    for lines, name in ((400_000, "L400K.TXT"), (100_000, "T100K.TXT")):
        with open(big, "rb") as source, open(f"{work}/{name}", "wb") as out:
            for _ in range(lines):
                out.write(source.readline())
    with open(f"{data}/RUMOURS.BBS", "rb") as source, open(f"{work}/R100K.BBS", "wb") as out:
        out.write(source.read(100_000 * 256))


def run_road(command, work):
    """Wall seconds of one run of a shell command, and the peak RSS in KiB
    that /usr/bin/time wrote for dirarad (0 when it did not run)."""
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    return wall, peak_rss(work)


def peak_rss(work):
    """The peak RSS in KiB that /usr/bin/time wrote for dirarad (0 when it
    did not run), read once."""
    rss_file = f"{work}/.rss"
    if not os.path.exists(rss_file):
        return 0
    rss = int(open(rss_file).read().split()[-1])
    os.remove(rss_file)
    return rss


def on_pseudo_terminal(command, work, columns=80, rows=25):
    """Wall seconds of a shell command whose standard input, output and
    error are a fresh pseudo-terminal, its peak RSS, and the bytes the
    terminal received. The reader takes what comes as fast as it can and
    answers each cursor-position query at once."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    environment = dict(os.environ, TERM="xterm", LC_ALL="C.UTF-8")
    start = time.perf_counter()
    process = subprocess.Popen(["sh", "-c", command], cwd=work, stdin=slave, stdout=slave,
                               stderr=slave, env=environment, start_new_session=True)
    os.close(slave)
    received = 0
    tail = b""
    while True:
        try:
            data = os.read(master, 1 << 16)
        except OSError:  # the terminal's other side has closed
            break
        if not data:
            break
        received += len(data)
        if b"\x1b[6n" in tail + data:
            os.write(master, b"\x1b[1;1R")
        tail = data[-3:]
    process.wait()
    wall = time.perf_counter() - start
    os.close(master)
    return wall, peak_rss(work), received


class Tmux:
    """A tmux server of its own with one 80 x 25 session; each command runs
    in a window of its own, and the run is timed until the command has
    ended (tmux has then read all it wrote)."""

    def __init__(self, work):
        self.socket = f"{work}/tmux.socket"
        with open(f"{work}/tmux.conf", "w") as conf:
            conf.write("set -g status off\n")
        subprocess.run(["tmux", "-S", self.socket, "-f", f"{work}/tmux.conf", "new-session",
                        "-d", "-x", "80", "-y", "25", "sleep 1000000"], check=True)

    def run(self, command, work):
        signal = f"done-{time.monotonic_ns()}"
        window = f"cd {shlex.quote(work)} && {command}; tmux -S {shlex.quote(self.socket)} wait-for -S {signal}"
        start = time.perf_counter()
        subprocess.run(["tmux", "-S", self.socket, "new-window", "-d", window], check=True)
        subprocess.run(["tmux", "-S", self.socket, "wait-for", signal], check=True)
        return time.perf_counter() - start, peak_rss(work), 0

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], check=False)


def measure(title, roads, work, run=None, runs=RUNS):
    """Each road run in turn, round after round. run gives wall seconds,
    peak RSS and bytes received for a command; the plain shell by
    default."""
    run = run or (lambda command, directory: run_road(command, directory) + (0,))
    walls = {name: [] for name, _ in roads}
    rss = {name: 0 for name, _ in roads}
    received = {name: 0 for name, _ in roads}
    for _ in range(runs):
        for name, command in roads:
            wall, peak, count = run(command, work)
            walls[name].append(wall)
            rss[name] = max(rss[name], peak)
            received[name] = count
    base = statistics.median(walls[roads[0][0]])
    base_bytes = received[roads[0][0]]
    print(f"\n## {title}, median of {runs} rounds")
    print(f"{'road':<44} {'wall s':>8} {'/ first':>8} {'bytes sent':>12} {'/ first':>8} "
          f"{'dirarad peak KiB':>17}")
    for name, _ in roads:
        wall = statistics.median(walls[name])
        peak = str(rss[name]) if rss[name] else ""
        sent = f"{received[name]:>12} {received[name] / base_bytes:>8.3f}" if base_bytes else f"{'':>12} {'':>8}"
        print(f"{name:<44} {wall:>8.3f} {wall / base:>8.2f} {sent} {peak:>17}")


def dirarad_roads(dirarad, label, list_name, mode=""):
    """dirarad's three roads for one input: a named file, a file into CON,
    a pipe into CON."""
    name = list_name.lower()
    return [
        (f"{label} {name}{mode} > /dev/null", f"{dirarad} {name}{mode} > /dev/null"),
        (f"{label} con{mode} < {list_name} > /dev/null", f"{dirarad} con{mode} < {list_name} > /dev/null"),
        (f"cat {list_name} | {label} con{mode} > /dev/null",
         f"cat {list_name} | {dirarad} con{mode} > /dev/null"),
    ]


def file_roads(dirarad, work):
    """dirarad beside cat and mawk on each road; and beside an earlier
    build, when BEFORE names its binary."""
    before = os.environ.get("BEFORE")
    earlier = f"/usr/bin/time -f %M -o .rss {shlex.quote(before)}" if before else None
    awk = shlex.quote(os.path.join(ROOT, "bench", "peers", "peer.awk"))
    for title, name in (("400,000-line list", "L400K.TXT"), ("1.5M-line list", "BIG.TXT")):
        roads = dirarad_roads(dirarad, "dirarad", name)
        if earlier:
            roads += dirarad_roads(earlier, "earlier dirarad", name)
        measure(title, roads + [
            (f"cat {name} > /dev/null", f"cat {name} > /dev/null"),
            (f"cat {name} | mawk -f peer.awk > /dev/null", f"cat {name} | mawk -f {awk} > /dev/null"),
        ], work)
    roads = dirarad_roads(dirarad, "dirarad", "R100K.BBS", " /e")
    if earlier:
        roads += dirarad_roads(earlier, "earlier dirarad", "R100K.BBS", " /e")
    measure("100,000-record rumours file", roads + [
        ("cat R100K.BBS > /dev/null", "cat R100K.BBS > /dev/null"),
    ], work)


def terminal_roads(dirarad, work):
    """dirarad beside cat of the same list, to the same terminal; and beside
    an earlier build, when BEFORE names its binary."""
    before = os.environ.get("BEFORE")
    tmux = Tmux(work)
    try:
        for title, name, runs in (("100,000-line list", "T100K.TXT", RUNS),
                                  ("1.5M-line list", "BIG.TXT", max(3, RUNS // 3))):
            roads = [(f"cat {name}", f"cat {name}"),
                     (f"dirarad {name.lower()}", f"{dirarad} {name.lower()}")]
            if before:
                roads.append((f"earlier dirarad {name.lower()}",
                              f"{shlex.quote(before)} {name.lower()}"))
            measure(f"{title} at a pseudo-terminal of 80 x 25", roads, work, on_pseudo_terminal, runs)
            measure(f"{title} in a tmux pane of 80 x 25", roads, work, tmux.run, runs)
    finally:
        tmux.close()


def main():
    binary = os.path.join(ROOT, "build", "release", "dirarad")
    data = os.path.join(ROOT, "build", "bench-data")
    os.makedirs(data, exist_ok=True)
    if not os.path.exists(f"{data}/RUMOURS.BBS"):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), data], check=True)
    work = tempfile.mkdtemp(prefix="dirarad-roads-")
    prepare(data, work)
    dirarad = f"/usr/bin/time -f %M -o .rss {shlex.quote(binary)}"
    which = sys.argv[1] if len(sys.argv) > 1 else "all"
    if which in ("all", "files"):
        file_roads(dirarad, work)
    if which in ("all", "terminal"):
        terminal_roads(dirarad, work)
    subprocess.run(["rm", "-rf", work], check=True)


if __name__ == "__main__":
    main()
