#!/usr/bin/env python3
"""Times the Linux mode on a 1.5M-line UTF-8 list with LF ends beside the
DOS mode by name on the same list already in code page 437 with CR LF ends
(their tag files must be the same), the pipeline iconv | sed | dirarad con
and an awk one-liner; once with a few lines holding characters above
ASCII, once with every line holding one. Medians of RUNS runs, each
road's ratio to the DOS mode by name, dirarad's peak RSS from /usr/bin/time.
The generated list drops nearly half its lines as longer than 65, each
told on standard error; the same lists cut to 60 characters drop none, and
are the kind a user keeps (taglines are written to fit the tag file).
Run by hand: bench/run linux."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = int(os.environ.get("RUNS", "5"))
# Characters that code page 437 has, and those it lacks that a modern
# editor writes (curly quotes, dashes, an ellipsis), which the Linux mode
# spells.
ACCENTED = ("caf\u00e9", "M\u00fcller", "\u00bfqu\u00e9?", "na\u00efve", "\u00a3 5", "\u2591\u2592",
            "\u2018quote\u2019", "d\u00e9j\u00e0\u2014vu", "wait\u2026", "\u201cso\u201d \u2013 \u20ac")


def lists(big, work, every_nth, longest=None):
    """The UTF-8 LF list and the same list in code page 437 with CR LF, as
    the C library's transliteration in C.UTF-8 makes it (the Linux mode's
    rule); each line cut to longest characters when given."""
    utf8_path, cp437_path = f"{work}/list-utf8.txt", f"{work}/LIST437.TXT"
    with open(big, "rb") as source, open(utf8_path, "wb") as utf8:
        for number, raw in enumerate(source):
            line = raw.rstrip(b"\r\n").rstrip(b"\x1a").decode("ascii")
            if not line and raw.startswith(b"\x1a"):
                break
            if number % every_nth == 0:
                line = line + " " + ACCENTED[number % len(ACCENTED)]
            line = line[:longest]
            utf8.write(line.encode("utf-8") + b"\n")
    subprocess.run(f"LC_ALL=C.UTF-8 iconv -f UTF-8 -t CP437//TRANSLIT '{utf8_path}' | "
                   f"sed 's/$/\\r/' > '{cp437_path}'", shell=True, check=True)
    return utf8_path, cp437_path


def timed(command, work):
    rss_file = f"{work}/.rss"
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, RSS=rss_file))
    wall = time.perf_counter() - start
    rss = 0
    if os.path.exists(rss_file):
        rss = int(open(rss_file).read().split()[-1])
        os.remove(rss_file)
    return wall, rss


def main():
    binary = os.path.join(ROOT, "build", "release", "dirarad")
    data = os.path.join(ROOT, "build", "bench-data")
    os.makedirs(data, exist_ok=True)
    if not os.path.exists(f"{data}/BIG.TXT"):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "generate.py"), data], check=True)
    awk = shutil.which("mawk") or shutil.which("awk")
    timer = "/usr/bin/time -f %M -o \"$RSS\""
    # The generated list drops nearly half its lines as longer than 65, each
    # a warning in the Linux mode; lines cut to 60 characters drop none.
    for title, every_nth, longest in (("a line in 20 above ASCII", 20, None),
                                      ("every line above ASCII", 1, None),
                                      ("a line in 20 above ASCII, none over 60", 20, 60),
                                      ("every line above ASCII, none over 60", 1, 60)):
        work = tempfile.mkdtemp(prefix="dirarad-bench-linux-")
        lists(f"{data}/BIG.TXT", work, every_nth, longest)
        roads = [
            ("dirarad by name (CP437 CR LF)", f"{timer} {binary} list437.txt"),
            ("dirarad --linux", f"{timer} {binary} --linux -o linux.tag list-utf8.txt"),
            ("iconv | sed | dirarad con",
             f"LC_ALL=C.UTF-8 iconv -f UTF-8 -t CP437//TRANSLIT list-utf8.txt | sed '/\\r$/!s/$/\\r/' | "
             f"{timer} {binary} con"),
            ("iconv | awk one-liner",
             f"LC_ALL=C.UTF-8 iconv -f UTF-8 -t CP437//TRANSLIT list-utf8.txt | LC_ALL=C {awk} "
             "'{gsub(/^ +| +$/, \"\"); if (length($0) <= 65) printf \"%-65s\", $0}' > awk.tag"),
        ]
        results = []
        for name, command in roads:
            walls, rsses = [], []
            for _ in range(RUNS):
                wall, rss = timed(command, work)
                walls.append(wall)
                rsses.append(rss)
            results.append((name, statistics.median(walls), max(rsses)))
        with open(f"{work}/VARO.TAG", "rb") as a, open(f"{work}/linux.tag", "rb") as b:
            same = a.read() == b.read()
        print(f"\n## 1.5M-line UTF-8 list, LF ends, {title}; median of {RUNS} runs")
        print(f"tag file of --linux the same as the DOS mode's: {'yes' if same else 'NO'}")
        print(f"{'road':<32} {'wall s':>8} {'peak KiB':>9} {'/ by name':>10}")
        base = results[0][1]
        for name, wall, rss in results:
            print(f"{name:<32} {wall:>8.3f} {rss if rss else '':>9} {wall / base:>10.2f}")
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
