#!/usr/bin/env python3
"""Times runs whose input lies in a directory of 10,000 entries against the
same runs in a directory of a few, for every way a name reaches its file:
its exact spelling, another case, a long name shaped to 8.3, a short alias
(all 10,000 entries share its stem and extension, the worst case), and a
name that matches nothing. cat and mawk read the same file beside them.
Medians of many runs, interleaved, wall and CPU (user + system) time.
Run by hand from the repository: python3 bench/long_names.py [other-dirarad]
(another build of dirarad, such as the one before long names, for a column
of its own)."""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = int(os.environ.get("RUNS", "200"))
ENTRIES = 10_000
LIST = b"".join(b"tagline number %d of the list\r\n" % i for i in range(10))


def make_directory(path, crowd):
    os.makedirs(path)
    for name in ("TAGS.TXT", "tags2.txt", "longtaglinelist", "longtagline00000.txt"):
        with open(os.path.join(path, name), "wb") as out:
            out.write(LIST)
    if crowd:
        for i in range(1, ENTRIES - 3):
            open(os.path.join(path, "longtagline%05d.txt" % i), "wb").close()


def one_run(command, directory):
    """Wall and CPU seconds of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=False)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    binary = os.path.join(ROOT, "build", "release", "dirarad")
    if not os.path.exists(binary):
        raise SystemExit("build first: cmake --preset release && cmake --build --preset release")
    other = sys.argv[1] if len(sys.argv) > 1 else None
    mawk = shutil.which("mawk")
    awk_script = os.path.join(ROOT, "bench", "peers", "peer.awk")
    work = tempfile.mkdtemp(prefix="ln", dir="/tmp")
    try:
        directories = {"few": os.path.join(work, "few"), "10,000": os.path.join(work, "crowd")}
        make_directory(directories["few"], crowd=False)
        make_directory(directories["10,000"], crowd=True)
        roads = [
            ("exact spelling", "TAGS.TXT", "TAGS.TXT"),
            ("another case", "tags2.txt", "tags2.txt"),
            ("shaped long name", "longtagl.ine", "longtaglinelist"),
            ("alias, 10,000 of one stem", "longta~1.txt", "longtagline00000.txt"),
            ("no such file", "nosuch.txt", None),
        ]
        programs = [("dirarad", lambda typed, _: [binary, typed])]
        if other:
            programs.append(("other dirarad", lambda typed, _: [other, typed]))
        programs.append(("cat", lambda _, real: ["cat", real] if real else None))
        if mawk:
            programs.append(("mawk", lambda _, real: [mawk, "-f", awk_script, real] if real else None))
        print(f"median of {RUNS} runs, interleaved; milliseconds")
        print(f"{'road':<27} {'program':<14} {'few: wall':>10} {'cpu':>6} "
              f"{'10,000: wall':>13} {'cpu':>6}")
        for title, typed, real in roads:
            # Every program and directory in turn within each round, so that
            # a change in the machine's load falls on all of them alike.
            commands = [(name, command_of(typed, real)) for name, command_of in programs]
            commands = [(name, command) for name, command in commands if command]
            times = {(name, key): ([], []) for name, _ in commands for key in directories}
            for _ in range(RUNS):
                for name, command in commands:
                    for key, directory in directories.items():
                        wall, cpu = one_run(command, directory)
                        times[(name, key)][0].append(wall)
                        times[(name, key)][1].append(cpu)
            for name, _ in commands:
                cells = []
                for key in directories:
                    cells.append(statistics.median(times[(name, key)][0]) * 1000)
                    cells.append(statistics.median(times[(name, key)][1]) * 1000)
                print(f"{title:<27} {name:<14} {cells[0]:>10.2f} {cells[1]:>6.2f} "
                      f"{cells[2]:>13.2f} {cells[3]:>6.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
