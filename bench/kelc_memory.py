#!/usr/bin/env python3
"""Peak memory of kelc build and kelc check on a 1,000,000-line story, against the file's size.

Writes the story (text lines, *IF blocks that are skipped and taken, forward *GOTO jumps through
200 labels: the shape of the interpreter benchmark's script), then runs, under /usr/bin/time -v,

  kelc build  the source to KMWIN.dat;
  kelc check  the source, and the compiled KMWIN.dat;
  kelc check  a three-line story: what the program itself takes, whatever it reads.

Prints each one's peak resident size (the median of --runs runs) and its ratio to the size of
the file it reads. Usage: bench/kelc_memory.py [--build DIR] [--runs N] [--lines N].
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile


def story(lines):
    out = ["j1:"]
    label = 1
    per_section = lines // 200
    while len(out) < lines - 2:
        i = 0
        while i < per_section - 12 and len(out) < lines - 12:
            out += ["The wind moves along the street. ", "A lamp flickers. ",
                    "*IF nothing", "skipped line one", "skipped line two", "*ENDIF nothing",
                    "*IF ", "taken line", "*ENDIF ", "plain text"]
            i += 10
        if label >= 200:
            break
        out += ["*GOTO a%d" % label, "unreached", "a%d:" % label]
        label += 1
    out.append("*DONE")
    return "\n".join(out) + "\n"


def peak_kb(cmd):
    """Maximum resident set size of one run of cmd, in KiB."""
    run = subprocess.run(["/usr/bin/time", "-v"] + cmd, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (run.returncode, " ".join(cmd), run.stderr))
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build", help="the build folder with kelc (default: build)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--lines", type=int, default=1_000_000)
    args = ap.parse_args()
    kelc = os.path.join(args.build, "kelc")
    if not os.access(kelc, os.X_OK):
        sys.exit("no %s: build first" % kelc)
    with tempfile.TemporaryDirectory(prefix="km_memory_") as d:
        src, dat, tiny = (os.path.join(d, n) for n in ("story.src", "KMWIN.dat", "tiny.src"))
        with open(src, "w") as f:
            f.write(story(args.lines))
        with open(tiny, "w") as f:
            f.write("j1:\n*TEXT\nHello. \n*TEXT\n*DONE\n")
        subprocess.run([kelc, "build", "-o", dat, src], check=True, stderr=subprocess.DEVNULL)
        cases = [("kelc build (source)", [kelc, "build", "-o", os.path.join(d, "again.dat"), src], src),
                 ("kelc check (source)", [kelc, "check", src], src),
                 ("kelc check (KMWIN.dat)", [kelc, "check", dat], dat),
                 ("kelc check (3 lines)", [kelc, "check", tiny], None)]
        print("%-24s %10s %10s %8s" % ("", "peak MB", "file MB", "ratio"))
        for name, cmd, read in cases:
            mb = statistics.median(peak_kb(cmd) for _ in range(args.runs)) / 1024
            if read:
                size = os.path.getsize(read) / 2**20
                print("%-24s %10.1f %10.1f %8.2f" % (name, mb, size, mb / size))
            else:
                print("%-24s %10.1f %10s %8s" % (name, mb, "-", "-"))


if __name__ == "__main__":
    main()
