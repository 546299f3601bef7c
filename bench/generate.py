#!/usr/bin/env python3
"""Writes the benchmark inputs: a 1.5M-line tagline list (about 100 MB), a
10k-line list and a 400k-record rumours file, all from a fixed seed."""
import random
import sys

WORDS = ("the quick brown fox jumps over a lazy dog while sysops sleep and "
         "modems sing at night never trust a computer you cannot lift").split()


def tagline(rng):
    words = []
    target = rng.randint(8, 110)
    while sum(len(w) + 1 for w in words) < target:
        words.append(rng.choice(WORDS))
    text = " ".join(words)
    if rng.random() < 0.2:
        text = "  " + text + "   "
    return text.encode("ascii")


def tagline_list(path, lines, rng):
    with open(path, "wb") as out:
        for _ in range(lines):
            out.write(tagline(rng) + b"\r\n")
        out.write(b"\x1a")


def rumours(path, records, rng):
    with open(path, "wb") as out:
        for _ in range(records):
            text = tagline(rng)[:60]
            coded = b"|0" + str(rng.randint(0, 9)).encode() + text + b"|07"
            record = bytearray(256)
            record[0] = len(coded)
            record[1:1 + min(len(coded), 70)] = coded[:70]
            out.write(record)


def main():
    directory = sys.argv[1]
    rng = random.Random(1989)
    tagline_list(f"{directory}/BIG.TXT", 1_500_000, rng)
    tagline_list(f"{directory}/SMALL.TXT", 10_000, rng)
    rumours(f"{directory}/RUMOURS.BBS", 400_000, rng)


if __name__ == "__main__":
    main()
