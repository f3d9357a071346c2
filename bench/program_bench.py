#!/usr/bin/env python3
"""A whole program against one file: 100 units of 1 MB each, listed with
--units from a main program that names them all, against the same 100 MB
as one file, written into docs/PERFORMANCE.md as its own section (between
the marks BEGIN and END below, which bench/bench.py keeps when it writes
the file anew).

Usage: bench/program_bench.py QRF_BINARY DOCS_DIR

The 100 MB are the first 100 MB of every .pas, .pp and .inc file of the
Free Pascal sources concatenated in path order (as bench/bench.py builds
them), cut at line ends into 100 pieces of about 1 MB: each piece is a unit
file QB001.PAS to QB100.PAS, and their concatenation in order is the one
file, in a folder of its own (the sources' uses clauses name many units, and
none of these). The main program, QBMAIN.PAS, is three lines. Every command
runs in a scratch folder on /dev/shm: once to warm up, then BENCH_RUNS times
(default 5); the commands take turns, a round at a time, and the figures are
medians. "One core" is `taskset -c BENCH_CPU` (default 0). Environment:
BENCH_RUNS, BENCH_CPU, BENCH_FPCSRC (default /usr/share/fpcsrc).
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MB = 1000 * 1000
UNITS = 100
BEGIN = "<!-- bench/program_bench.py: begin -->"
END = "<!-- bench/program_bench.py: end -->"


def run_timed(command, cwd):
    start = time.perf_counter()
    done = subprocess.run(command, shell=True, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("bench: `%s` failed (status %d):\n%s" % (command, done.returncode,
                                                          done.stdout.decode(errors="replace")))
    return elapsed


def pascal_bytes(root, size):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith((".pas", ".pp", ".inc")):
                files.append(os.path.join(folder, name))
    data = bytearray()
    for path in sorted(files):
        with open(path, "rb") as f:
            data += f.read()
        if len(data) >= size:
            break
    # No character 26: it would end a unit early.
    return bytes(data[:size]).replace(b"\x1a", b" ")


def main():
    qrf = os.path.abspath(sys.argv[1])
    docs = sys.argv[2]
    cpu = os.environ.get("BENCH_CPU", "0")
    load = os.getloadavg()[0]
    runs = int(os.environ.get("BENCH_RUNS", "5"))
    fpcsrc = os.environ.get("BENCH_FPCSRC", "/usr/share/fpcsrc")
    base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="qrf-program-bench-", dir=base)
    try:
        data = pascal_bytes(fpcsrc, UNITS * MB)
        pieces, start = [], 0
        for k in range(UNITS):
            end = len(data) if k == UNITS - 1 else data.index(b"\n", (k + 1) * MB) + 1
            pieces.append(data[start:end])
            start = end
        os.mkdir(os.path.join(work, "one"))
        # The same units once more with their own uses clauses made plain
        # words ("usez"): only the main program names units.
        for folder in ("units", "plain"):
            os.mkdir(os.path.join(work, folder))
            for k, piece in enumerate(pieces):
                if folder == "plain":
                    piece = re.sub(rb"(?i)\buses\b", b"usez", piece)
                with open(os.path.join(work, folder, "QB%03d.PAS" % (k + 1)), "wb") as f:
                    f.write(piece)
        with open(os.path.join(work, "one", "ONE.PAS"), "wb") as f:
            f.write(b"".join(pieces))
        names = ", ".join("QB%03d" % (k + 1) for k in range(UNITS))
        for folder in ("units", "plain"):
            with open(os.path.join(work, folder, "QBMAIN.PAS"), "wb") as f:
                f.write(b"program QbMain;\r\nuses " + names.encode() + b";\r\nbegin end.\r\n")
        one, units = "one/ONE.PAS one/ONE.QRF", "units/QBMAIN.PAS units/QBMAIN.QRF"
        plain = "plain/QBMAIN.PAS plain/QBMAIN.QRF"
        table = [
            ("one file, all cores", "%s %s" % (qrf, one)),
            ("one file, one core", "taskset -c %s %s %s" % (cpu, qrf, one)),
            ("one file, --pages, one core", "taskset -c %s %s -p %s" % (cpu, qrf, one)),
            ("100 units, --units, one core", "taskset -c %s %s -u %s" % (cpu, qrf, units)),
            ("100 units, --units --pages, one core", "taskset -c %s %s -up %s" % (cpu, qrf, units)),
            ("100 units without their uses clauses, --units, one core",
             "taskset -c %s %s -u %s" % (cpu, qrf, plain)),
        ]
        # The commands in turn, each once a round, so that a slower spell of
        # the machine falls on all of them alike; the first round warms up.
        samples = {label: [] for label, _ in table}
        for i in range(runs + 1):
            for label, command in table:
                for listing in ("one/ONE.QRF", "units/QBMAIN.QRF", "plain/QBMAIN.QRF"):
                    path = os.path.join(work, listing)
                    if os.path.exists(path):
                        os.remove(path)
                elapsed = run_timed(command, work)
                if i > 0:
                    samples[label].append(elapsed)
        times = {label: statistics.median(samples[label]) for label, _ in table}
        for label, _ in table:
            print("%s: %.3f s" % (label, times[label]), file=sys.stderr, flush=True)
        one_thread = times["one file, one core"]
        if os.path.exists(os.path.join(work, "units", "QBMAIN.QRF")):
            os.remove(os.path.join(work, "units", "QBMAIN.QRF"))
        named = subprocess.run("%s -u %s" % (qrf, units), shell=True, cwd=work,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE).stdout
        missing = named.count(b"Unit left out: ")
        lines = [BEGIN, "## A whole program: 100 units against one file", ""]
        add = lines.append
        add("Written by `bench/program_bench.py` (`make bench-program`). The same "
              "100 MB of Pascal as one file and as 100 units of 1 MB, each named in "
              "the uses clause of a three-line main program and listed with "
              "`--units`; medians of %d runs on `/dev/shm`, one core being "
              "processor %s; the load average at the start was %.1f.\n" % (runs, cpu, load))
        add("| run | time | against one file, one core |")
        add("|---|---:|---:|")
        for label, _ in table:
            add("| %s | %.3f s | %.2f x |" % (label, times[label], times[label] / one_thread))
        add("")
        add("The whole-program path runs in one thread, the reference of these "
            "options, so its figure is against the one file listed on one core: "
            "%.2f x for `--units` (the target: within 1.2 x). Against the one file "
            "on all cores it takes %.2f x. The units' uses clauses name %d units "
            "that are not among them (the sources' own), each looked up in the "
            "folder and named on the console once; without them (each \"uses\" "
            "of the units made \"usez\") `--units` takes %.2f x." % (
                times["100 units, --units, one core"] / one_thread,
                times["100 units, --units, one core"] / times["one file, all cores"],
                missing,
                times["100 units without their uses clauses, --units, one core"] / one_thread))
        add(END)
        path = os.path.join(docs, "PERFORMANCE.md")
        text = open(path).read() if os.path.exists(path) else ""
        section = "\n".join(lines) + "\n"
        if BEGIN in text and END in text:
            text = text[:text.index(BEGIN)] + section + text[text.index(END) + len(END) + 1:]
        else:
            text = text.rstrip("\n") + "\n\n" + section
        with open(path, "w") as out:
            out.write(text)
        print(section)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
