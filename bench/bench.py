#!/usr/bin/env python3
"""Whole runs of qrf against copying the file, on inputs built from the Free
Pascal sources, on two file systems and three core counts, written up as
docs/PERFORMANCE.md with a plot.

Usage: bench/bench.py QRF_BINARY DOCS_DIR DISK_DIR [RESULTS_JSON]

Every input is measured in a scratch folder on /dev/shm (tmpfs) and in one
under DISK_DIR (the disk's own file system), source and output on the same
file system. Each command is one of a pair with `cat SRC > FILE` run just
before it under the same core set; every output is removed before each run,
outside the timing, for the tool and cat alike. A command's figure is the
median of its runs, its ratio the median of its pairs' ratios, and the
spread the lowest and highest of those ratios. "Two cores" and "one core"
pin the pair (cat too) with the process's affinity to the processors found
least busy over half a second just before the input's runs; "all cores" is
every processor the process may use. Programs are started directly (no
shell), cat's output opened inside its timing. Peak memory is the resident
size /usr/bin/time reports for one more run.

Environment: BENCH_RUNS (pairs per command, default 7; the small files take
below 100 KB fifteen times as many, below 2 MB five times, the 1,000 MB
input three), BENCH_TOP_MB (the ladder's
top, default 1000; 100 leaves the largest size out), BENCH_FPCSRC (default
/usr/share/fpcsrc).
"""
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time

RESERVED = set("""ABSOLUTE AND ARRAY BEGIN CASE CONST CONSTRUCTOR DESTRUCTOR DIV DO DOWNTO
ELSE END EXTERNAL FILE FOR FORWARD FUNCTION GOTO IF IMPLEMENTATION IN INLINE INTERFACE
INTERRUPT LABEL MOD NIL NOT OBJECT OF OR PACKED PROCEDURE PROGRAM RECORD REPEAT SET SHL
SHR STRING THEN TO TYPE UNIT UNTIL USES VAR VIRTUAL WHILE WITH XOR""".split())

MB = 1000 * 1000
OUTPUTS = ("LISTING.QRF", "COPY.TXT", "TAGS.TXT")
ALL, TWO, ONE = "all cores", "two cores", "one core"


def log(text):
    print(text, flush=True)


def busy_times():
    """Per processor: (busy, total) jiffies from /proc/stat."""
    result = {}
    with open("/proc/stat") as f:
        for line in f:
            if line.startswith("cpu") and line[3].isdigit():
                fields = line.split()
                values = [int(v) for v in fields[1:]]
                idle = values[3] + values[4]
                result[int(fields[0][3:])] = (sum(values) - idle, sum(values))
    return result


def idle_processors(count):
    """The `count` processors of this process's set least busy over half a second."""
    allowed = sorted(os.sched_getaffinity(0))
    before = busy_times()
    time.sleep(0.5)
    after = busy_times()
    def load(cpu):
        b0, t0 = before.get(cpu, (0, 0))
        b1, t1 = after.get(cpu, (0, 1))
        return (b1 - b0) / max(1, t1 - t0)
    return sorted(sorted(allowed, key=load)[:count])


class Runner:
    """Starts programs directly, each pinned to a set of processors."""

    def __init__(self, work):
        self.work = work
        self.everywhere = os.sched_getaffinity(0)

    def clean(self):
        for name in OUTPUTS:
            try:
                os.remove(os.path.join(self.work, name))
            except FileNotFoundError:
                pass

    def timed(self, argv, into=None, cores=None):
        """Seconds for one run of argv (stdout into the file `into`, else /dev/null)."""
        os.sched_setaffinity(0, cores or self.everywhere)
        try:
            devnull = os.open(os.devnull, os.O_RDWR)
            start = time.perf_counter()
            out = (os.open(os.path.join(self.work, into), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                   if into else devnull)
            pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[
                (os.POSIX_SPAWN_DUP2, devnull, 0), (os.POSIX_SPAWN_DUP2, out, 1),
                (os.POSIX_SPAWN_DUP2, devnull, 2)])
            _, status = os.waitpid(pid, 0)
            elapsed = time.perf_counter() - start
            if out != devnull:
                os.close(out)
            os.close(devnull)
        finally:
            os.sched_setaffinity(0, self.everywhere)
        if status != 0:
            sys.exit("bench: `%s` failed (status %d)" % (" ".join(argv), status))
        return elapsed

    def peak_kb(self, argv, cores=None):
        os.sched_setaffinity(0, cores or self.everywhere)
        try:
            done = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=self.work,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True, check=True)
        finally:
            os.sched_setaffinity(0, self.everywhere)
        return int(done.stderr.strip().splitlines()[-1])


def pascal_files(root):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith((".pas", ".pp", ".inc")):
                files.append(os.path.join(folder, name))
    return sorted(files)


def nearest(files, size):
    return min(files, key=lambda p: (abs(os.path.getsize(p) - size), p))


def build_inputs(work, fpcsrc, top_mb):
    """The inputs in `work`: a list of (name, file name, kind); and the real files' origins."""
    files = pascal_files(fpcsrc)
    base = b"".join(open(path, "rb").read() for path in files)
    inputs = []
    for size_mb in [1, 10, 100, 1000]:
        if size_mb > top_mb:
            continue
        name = "ladder%d.pas" % size_mb
        with open(os.path.join(work, name), "wb") as out:
            left = size_mb * MB
            while left > 0:
                piece = base[:left]
                out.write(piece)
                left -= len(piece)
        inputs.append(("%d MB" % size_mb, name, "ladder"))
    origins = {}
    for label, size in (("2 KB file", 2000), ("50 KB file", 50 * 1000), ("1 MB file", MB)):
        path = nearest(files, size)
        name = label.split()[0].replace(" ", "") + "file.pas"
        shutil.copy(path, os.path.join(work, name))
        inputs.append((label, name, "file"))
        origins[label] = os.path.relpath(path, fpcsrc)
    largest = max(files, key=os.path.getsize)
    shutil.copy(largest, os.path.join(work, "largest.pas"))
    inputs.append(("largest file", "largest.pas", "file"))
    origins["largest file"] = os.path.relpath(largest, fpcsrc)
    # 200,000 identifiers of the sources, distinct as keys (first 20
    # characters, upper-cased) and not reserved, each on a line of its own.
    seen, idents = set(), []
    for word in re.findall(rb"[A-Za-z_][A-Za-z0-9_]*", base):
        key = word[:20].upper()
        if key in seen or key.decode() in RESERVED:
            continue
        seen.add(key)
        idents.append(word)
        if len(idents) == 200000:
            break
    idents.sort(key=lambda w: w[:20].upper())
    for order_name, order in (("ascending", idents), ("shuffled", random.Random(7).sample(idents, len(idents)))):
        name = "%s.pas" % order_name
        with open(os.path.join(work, name), "wb") as out:
            for word in order:
                out.write(b"  " + word + b" := " + word + b" + 1;\r\n")
        inputs.append(("200,000 identifiers, %s" % order_name, name, "idents"))
    return inputs, origins


def commands(qrf, src, kind, name):
    """label -> (argv, output file or None, core set name) for one input."""
    table = {
        "qrf, " + ALL: ([qrf, src, "LISTING.QRF"], None, ALL),
        "qrf, " + TWO: ([qrf, src, "LISTING.QRF"], None, TWO),
        "qrf, " + ONE: ([qrf, src, "LISTING.QRF"], None, ONE),
    }
    if name in ("100 MB", "largest file") or kind == "file" and name != "2 KB file":
        ctags = ["ctags", "-x", "--languages=Pascal", src]
        table["ctags -x, " + ALL] = (ctags, "TAGS.TXT", ALL)
        table["ctags -x, " + ONE] = (ctags, "TAGS.TXT", ONE)
    if name == "1000 MB":
        del table["qrf, " + TWO]
    return table


def measure_input(runner, name, src, kind, qrf, runs):
    size = os.path.getsize(os.path.join(runner.work, src))
    table = commands(qrf, src, kind, name)
    # Small inputs take milliseconds, where one late start moves a figure:
    # they take many more pairs.
    count = runs * 15 if size < 100 * 1000 else runs * 5 if size < 2 * MB else 3 if size > 500 * MB else runs
    idle = idle_processors(2)
    cores = {ALL: None, TWO: set(idle), ONE: {idle[0]}}
    log("  %s (%.2f MB): %d pairs each; one core %d, two cores %d,%d" % (
        name, size / MB, count, idle[0], idle[0], idle[1]))
    copy = ["cat", src]
    for argv, into, where in table.values():  # warm-up
        runner.clean()
        runner.timed(argv, into, cores[where])
    times = {label: [] for label in table}
    cats = {label: [] for label in table}
    for _ in range(count):
        for label, (argv, into, where) in table.items():
            runner.clean()
            cats[label].append(runner.timed(copy, "COPY.TXT", cores[where]))
            runner.clean()
            times[label].append(runner.timed(argv, into, cores[where]))
    runner.clean()
    entry = {"size": size, "pairs": count, "cores": idle, "cat": {}, "time": {}, "ratio": {},
             "spread": {}, "peak": {}}
    for label in table:
        ratios = sorted(t / c for t, c in zip(times[label], cats[label]))
        entry["cat"][label] = statistics.median(cats[label])
        entry["time"][label] = statistics.median(times[label])
        entry["ratio"][label] = statistics.median(ratios)
        entry["spread"][label] = (ratios[0], ratios[-1])
    for label, (argv, into, where) in table.items():
        if label.startswith("qrf"):
            runner.clean()
            entry["peak"][label] = runner.peak_kb(argv, cores[where])
    runner.clean()
    log("    " + "; ".join("%s %.4f s (%.2f x cat, %.2f-%.2f)" % (
        l, entry["time"][l], entry["ratio"][l], *entry["spread"][l]) for l in table))
    return entry


def plot(results, docs):
    data = os.path.join(docs, "performance.dat")
    ladder = sorted((e["size"], n) for n, e in results["tmpfs"].items() if n.endswith(" MB"))
    with open(data, "w") as out:
        out.write("# size_MB, then for tmpfs and the disk: cat qrf_all qrf_one (seconds, medians)\n")
        for size, name in ladder:
            row = ["%.0f" % (size / MB)]
            for fs in ("tmpfs", "disk"):
                e = results[fs][name]
                row += ["%.4f" % e["cat"]["qrf, " + ALL], "%.4f" % e["time"]["qrf, " + ALL],
                        "%.4f" % e["time"]["qrf, " + ONE]]
            out.write(" ".join(row) + "\n")
    script = """
set terminal svg size 760,500 font "sans,12" background rgb "white"
set output "%(out)s"
set object 1 rectangle from screen 0,0 to screen 1,1 behind fillcolor rgb "white" fillstyle solid noborder
set border lc rgb "black"
set title "Time against source size (medians)" tc rgb "black"
set xlabel "source (MB)" tc rgb "black"
set ylabel "seconds" tc rgb "black"
set logscale xy
set key top left tc rgb "black" box opaque
set grid lc rgb "#cccccc"
plot "%(d)s" using 1:2 with linespoints pt 7 ps 0.6 lw 2 lc rgb "#555555" title "cat, tmpfs", \\
     "%(d)s" using 1:3 with linespoints pt 7 ps 0.6 lw 2 lc rgb "#1f6fb5" title "qrf all cores, tmpfs", \\
     "%(d)s" using 1:4 with linespoints pt 7 ps 0.6 lw 2 lc rgb "#2a9d3a" title "qrf one core, tmpfs", \\
     "%(d)s" using 1:5 with linespoints pt 7 ps 0.6 lw 2 dt 2 lc rgb "#555555" title "cat, disk", \\
     "%(d)s" using 1:6 with linespoints pt 7 ps 0.6 lw 2 dt 2 lc rgb "#1f6fb5" title "qrf all cores, disk", \\
     "%(d)s" using 1:7 with linespoints pt 7 ps 0.6 lw 2 dt 2 lc rgb "#2a9d3a" title "qrf one core, disk"
""" % {"out": os.path.join(docs, "performance.svg"), "d": data}
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.remove(data)


def targets(results):
    """(target, {fs: (text, met)}) for the targets of the 100 MB input and the rest."""
    rows = []
    def row(text, value):
        cells = {}
        for fs in ("tmpfs", "disk"):
            got = value(results[fs])
            cells[fs] = got
        rows.append((text, cells))
    def ratio(name, label, limit):
        def value(r):
            if name not in r or label not in r[name]["ratio"]:
                return None
            x = r[name]["ratio"][label]
            return ("%.2f x" % x, x <= limit)
        return value
    row("100 MB, all cores within 2 x cat", ratio("100 MB", "qrf, " + ALL, 2))
    row("100 MB, two cores within 3 x cat", ratio("100 MB", "qrf, " + TWO, 3))
    row("100 MB, one core within 4 x cat", ratio("100 MB", "qrf, " + ONE, 4))
    row("2 KB file within 1.5 x cat", ratio("2 KB file", "qrf, " + ALL, 1.5))
    def ctags(core, limit):
        def value(r):
            e = r.get("100 MB")
            if not e or "ctags -x, " + core not in e["ratio"]:
                return None
            x = e["ratio"]["ctags -x, " + core] / e["ratio"]["qrf, " + core]
            return ("%.1f x" % x, x >= limit)
        return value
    row("ctags -x at least 8 x slower than qrf, all cores", ctags(ALL, 8))
    row("ctags -x at least 4 x slower than qrf, one core", ctags(ONE, 4))
    def peak(core, limit):
        def value(r):
            e = r.get("100 MB")
            if not e:
                return None
            x = e["peak"]["qrf, " + core] * 1024 / e["size"]
            return ("%.2f x" % x, x <= limit)
        return value
    row("peak memory, all cores, at most the source (100 MB)", peak(ALL, 1.0))
    row("peak memory, one core, at most 0.4 x the source (100 MB)", peak(ONE, 0.4))
    def ident(r):
        a, s = r.get("200,000 identifiers, ascending"), r.get("200,000 identifiers, shuffled")
        if not a or not s:
            return None
        x = a["time"]["qrf, " + ALL] / s["time"]["qrf, " + ALL]
        return ("%.2f x" % x, x <= 1.3)
    row("ascending identifiers within 1.3 x shuffled", ident)
    def gig(r):
        if "1000 MB" not in r or "100 MB" not in r:
            return None
        x = r["1000 MB"]["time"]["qrf, " + ALL] / r["100 MB"]["time"]["qrf, " + ALL]
        return ("%.2f x" % x, x <= 10.5)
    row("1,000 MB within 10.5 x the time of 100 MB", gig)
    return rows


def write_report(results, docs, origins, runs, machine, filesystems):
    lines = []
    add = lines.append
    add("# Performance")
    add("")
    add("Whole runs of `qrf` on inputs built from the Free Pascal sources, against")
    add("copying the same file with `cat SRC > FILE` on the same file system.")
    add("Written by `make bench` (`bench/bench.py`); every figure below comes from")
    add("its last run. What was tried, what paid and what did not: `bench/NOTES.md`.")
    add("")
    how = ("How it measures: each input on two file systems, source and output on the same "
           "one: %s. Each command runs once to warm up, then %d times (below 100 KB fifteen "
           "times as many, below 2 MB five times, 1,000 MB three times), each run paired with "
           "a copy by `cat` just before it on the same processors. A time is the median of the "
           "runs; a ratio is the median of the pairs' ratios to their copy, and in brackets the "
           "lowest and highest of them, which show how noisy the machine was. Every output is "
           "removed before each run, outside the timing, for `qrf` and `cat` alike. \"All "
           "cores\" is every processor the process may use; \"two cores\" and \"one core\" pin "
           "the pair, `cat` too, to the processors found least busy just before the input's "
           "runs. Programs are started directly, without a shell. Peak memory is the resident "
           "size `/usr/bin/time -f %%M` reports for one more run." % (filesystems, runs))
    for line in textwrap.wrap(how, 76):
        add(line)
    add("")
    add("Machine: %s." % machine)
    add("")
    add("## Against the targets")
    add("")
    add("| target | tmpfs | disk |")
    add("|---|---:|---:|")
    for text, cells in targets(results):
        def show(cell):
            if cell is None:
                return "not measured"
            return "%s, %s" % (cell[0], "**met**" if cell[1] else "**missed**")
        add("| %s | %s | %s |" % (text, show(cells["tmpfs"]), show(cells["disk"])))
    add("")
    add("![Time against source size](performance.svg)")
    add("")
    for fs, title in (("tmpfs", "tmpfs (/dev/shm)"), ("disk", "the disk's file system")):
        r = results[fs]
        labels = []
        for e in r.values():
            for label in e["time"]:
                if label not in labels:
                    labels.append(label)
        add("## On %s" % title)
        add("")
        add("| input | size | cat | " + " | ".join(labels) + " | peak memory, all / one |")
        add("|---|---:|---:|" + "---:|" * len(labels) + "---:|")
        for name, e in r.items():
            def cell(label):
                if label not in e["time"]:
                    return "-"
                return "%.4f s, %.2f x (%.2f-%.2f)" % (e["time"][label], e["ratio"][label],
                                                        *e["spread"][label])
            peak = "%.0f / %.0f MB (%.2f / %.2f x)" % (
                e["peak"]["qrf, " + ALL] / 1024, e["peak"]["qrf, " + ONE] / 1024,
                e["peak"]["qrf, " + ALL] * 1024 / e["size"],
                e["peak"]["qrf, " + ONE] * 1024 / e["size"])
            add("| %s | %s | %.4f s | %s | %s |" % (
                name, ("%.1f MB" % (e["size"] / MB)) if e["size"] >= MB else "%.1f KB" % (e["size"] / 1000),
                e["cat"]["qrf, " + ALL], " | ".join(cell(l) for l in labels), peak))
        add("")
    notes = ("Times are seconds, then the ratio to `cat` (for peak memory, to the source's "
             "size); the `cat` column is the copies paired with the runs on all cores. The real "
             "files are, under the Free Pascal sources: " +
             "; ".join("%s `%s`" % (k, v) for k, v in origins.items()) + ". The 100 MB input "
             "is the first 100 MB of every `.pas`, `.pp` and `.inc` file of the sources "
             "concatenated in path order; the ladder repeats that concatenation to its size. "
             "The identifier sources hold 200,000 distinct identifiers of the sources, one "
             "line each (`  Name := Name + 1;`), in ascending key order and shuffled.")
    for line in textwrap.wrap(notes, 76):
        add(line)
    add("")
    # The whole-program section that bench/program_bench.py writes stays.
    path = os.path.join(docs, "PERFORMANCE.md")
    old = open(path).read() if os.path.exists(path) else ""
    mark = "<!-- bench/program_bench.py: begin -->"
    if mark in old:
        add(old[old.index(mark):].rstrip("\n"))
        add("")
    with open(path, "w") as out:
        out.write("\n".join(lines))


def machine_text():
    model = "unknown processor"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    cpus = len(os.sched_getaffinity(0))
    return "%s, %d processors, Linux %s" % (model, cpus, os.uname().release)


def fs_type(path):
    done = subprocess.run(["findmnt", "-n", "-o", "FSTYPE", "-T", path], capture_output=True,
                          text=True)
    if done.returncode != 0 or not done.stdout.strip():
        done = subprocess.run(["stat", "-f", "-c", "%T", path], capture_output=True, text=True)
    return done.stdout.strip() or "unknown"


def main():
    qrf = os.path.abspath(sys.argv[1])
    docs = os.path.abspath(sys.argv[2])
    disk = os.path.abspath(sys.argv[3])
    results_json = sys.argv[4] if len(sys.argv) > 4 else None
    fpcsrc = os.environ.get("BENCH_FPCSRC", "/usr/share/fpcsrc")
    runs = int(os.environ.get("BENCH_RUNS", "7"))
    top_mb = int(os.environ.get("BENCH_TOP_MB", "1000"))
    if not os.path.isdir(fpcsrc):
        log("bench: %s is missing (Debian: fpc-source); no inputs, nothing measured." % fpcsrc)
        return 0
    for tool in ("ctags", "gnuplot"):
        if not shutil.which(tool):
            log("bench: %s is missing; run tools/deps.sh bench." % tool)
            return 1
    if fs_type(disk) in ("tmpfs", "ramfs"):
        log("bench: %s is on %s; name a folder on the disk's file system." % (disk, fs_type(disk)))
        return 1
    os.makedirs(docs, exist_ok=True)
    folders = {"tmpfs": tempfile.mkdtemp(prefix="qrf-bench-", dir="/dev/shm"),
               "disk": tempfile.mkdtemp(prefix="qrf-bench-", dir=disk)}
    filesystems = "`/dev/shm` (tmpfs) and a folder on the disk (%s)" % fs_type(disk)
    results = {}
    try:
        origins = {}
        for fs, work in folders.items():
            log("bench: inputs from %s in %s" % (fpcsrc, work))
            inputs, origins = build_inputs(work, fpcsrc, top_mb)
            runner = Runner(work)
            os.chdir(work)
            results[fs] = {}
            for name, src, kind in inputs:
                results[fs][name] = measure_input(runner, name, src, kind, qrf, runs)
                os.remove(os.path.join(work, src))
        plot(results, docs)
        write_report(results, docs, origins, runs, machine_text(), filesystems)
        if results_json:
            with open(results_json, "w") as out:
                json.dump(results, out, indent=1)
        log("bench: wrote %s" % os.path.join(docs, "PERFORMANCE.md"))
        for text, cells in targets(results):
            log("  %-58s %s" % (text, "  ".join("%s %s" % (fs, "-" if c is None else "%s %s" % (
                c[0], "met" if c[1] else "MISSED")) for fs, c in cells.items())))
    finally:
        os.chdir("/")
        for work in folders.values():
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
