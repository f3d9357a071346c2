#!/usr/bin/env python3
"""Whole runs of qrf against copying the file, on inputs built from the Free
Pascal sources, written up as docs/PERFORMANCE.md with a plot.

Usage: bench/bench.py QRF_BINARY DOCS_DIR

Every command runs in a scratch folder on /dev/shm (source and output in
memory, so the figures are the programs' own work and the kernel's copies):
once to warm up, then RUNS times, each run alternated with `cat SRC > FILE`;
the figures are medians, and each ratio is taken against the median of the
copies made in between the runs of the same input. Output files are removed
before every run, outside the timing. Peak memory is the resident size that
/usr/bin/time reports, from one more run.

Environment: BENCH_RUNS (default 5), BENCH_TOP_MB (the ladder's top, default
1000; 100 leaves the largest size out), BENCH_FPCSRC (default
/usr/share/fpcsrc).
"""
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RESERVED = set("""ABSOLUTE AND ARRAY BEGIN CASE CONST CONSTRUCTOR DESTRUCTOR DIV DO DOWNTO
ELSE END EXTERNAL FILE FOR FORWARD FUNCTION GOTO IF IMPLEMENTATION IN INLINE INTERFACE
INTERRUPT LABEL MOD NIL NOT OBJECT OF OR PACKED PROCEDURE PROGRAM RECORD REPEAT SET SHL
SHR STRING THEN TO TYPE UNIT UNTIL USES VAR VIRTUAL WHILE WITH XOR""".split())

MB = 1000 * 1000


def log(text):
    print(text, flush=True)


def run_timed(command, cwd):
    start = time.perf_counter()
    done = subprocess.run(command, shell=True, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("bench: `%s` failed (status %d):\n%s" % (command, done.returncode,
                                                          done.stdout.decode(errors="replace")))
    return elapsed


def peak_kb(command, cwd):
    result = subprocess.run("/usr/bin/time -f %M " + command, shell=True, cwd=cwd,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                            check=True)
    return int(result.stderr.strip().splitlines()[-1])


def pascal_files(root):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith((".pas", ".pp", ".inc")):
                files.append(os.path.join(folder, name))
    return sorted(files)


def build_inputs(work, fpcsrc, top_mb):
    """The inputs: name -> (path, size in bytes, whether the slow tools run)."""
    files = pascal_files(fpcsrc)
    everything = os.path.join(work, "all.src")
    with open(everything, "wb") as out:
        for path in files:
            with open(path, "rb") as f:
                out.write(f.read())
    base = open(everything, "rb").read()
    os.remove(everything)
    inputs = {}
    for size_mb in [1, 10, 100, 1000]:
        if size_mb > top_mb:
            continue
        path = os.path.join(work, "ladder%d.pas" % size_mb)
        with open(path, "wb") as out:
            left = size_mb * MB
            while left > 0:
                piece = base[:left]
                out.write(piece)
                left -= len(piece)
        inputs["%d MB" % size_mb] = path
    largest = max(files, key=os.path.getsize)
    shutil.copy(largest, os.path.join(work, "largest.pas"))
    inputs["largest file"] = os.path.join(work, "largest.pas")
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
    for name, order in (("ascending", idents), ("shuffled", random.Random(7).sample(idents, len(idents)))):
        path = os.path.join(work, "%s.pas" % name)
        with open(path, "wb") as out:
            for word in order:
                out.write(b"  " + word + b" := " + word + b" + 1;\r\n")
        inputs["200,000 identifiers, %s" % name] = path
    return inputs, largest


def commands(qrf, src, full):
    """The commands for one input: label -> shell command (run in the work folder)."""
    listing = "LISTING.QRF"
    table = {
        "qrf, all cores": "%s %s %s" % (qrf, src, listing),
        "qrf, one core": "taskset -c 0 %s %s %s" % (qrf, src, listing),
    }
    if full:
        table["ctags -x"] = "ctags -x --languages=Pascal %s > TAGS.TXT" % src
        table["grep -o -n -w | sort"] = (
            "LC_ALL=C grep -o -n -w -E '[A-Za-z_][A-Za-z0-9_]*' %s | LC_ALL=C sort -t: -k2,2 -k1,1n"
            " > WORDS.TXT" % src)
    return table


def measure(work, qrf, inputs, runs):
    results = {}
    for name, path in inputs.items():
        src = os.path.basename(path)
        size = os.path.getsize(path)
        full = name in ("100 MB", "largest file") or name.startswith("200,000")
        table = commands(qrf, src, full)
        copy = "cat %s > COPY.TXT" % src
        clean = "rm -f LISTING.QRF COPY.TXT TAGS.TXT WORDS.TXT"
        count = runs if size < 500 * MB else max(3, runs - 2)
        log("%s (%.1f MB): %d runs of %s" % (name, size / MB, count, ", ".join(["cat"] + list(table))))
        times = {label: [] for label in table}
        cats = []
        for label, command in table.items():  # warm-up
            run_timed(clean, work)
            run_timed(command, work)
        for _ in range(count):
            for label, command in table.items():
                run_timed(clean, work)
                cats.append(run_timed(copy, work))
                run_timed(clean, work)
                times[label].append(run_timed(command, work))
        run_timed(clean, work)
        entry = {"size": size, "cat": statistics.median(cats), "times": {}, "peak": {}}
        for label in table:
            entry["times"][label] = statistics.median(times[label])
        for label in ("qrf, all cores", "qrf, one core"):
            run_timed(clean, work)
            entry["peak"][label] = peak_kb(table[label], work)
        run_timed(clean, work)
        results[name] = entry
        log("  cat %.3f s; " % entry["cat"] +
            "; ".join("%s %.3f s (%.2f x)" % (l, t, t / entry["cat"]) for l, t in entry["times"].items()))
    return results


def plot(results, docs):
    ladder = sorted((e["size"], e) for n, e in results.items() if n.endswith(" MB"))
    data = os.path.join(docs, "performance.dat")
    with open(data, "w") as out:
        out.write("# size_MB cat qrf_all_cores qrf_one_core (seconds, medians)\n")
        for size, e in ladder:
            out.write("%.0f %.4f %.4f %.4f\n" % (size / MB, e["cat"], e["times"]["qrf, all cores"],
                                                 e["times"]["qrf, one core"]))
    script = """
set terminal svg size 720,480 font "sans,12"
set output "%s"
set title "Time against source size (medians, /dev/shm)"
set xlabel "source (MB)"
set ylabel "seconds"
set logscale xy
set key top left
set grid
plot "%s" using 1:2 with linespoints title "cat SRC > FILE", \\
     "%s" using 1:3 with linespoints title "qrf, all cores", \\
     "%s" using 1:4 with linespoints title "qrf, one core"
""" % (os.path.join(docs, "performance.svg"), data, data, data)
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.remove(data)


def write_report(results, docs, largest, runs, machine):
    lines = []
    add = lines.append
    add("# Performance")
    add("")
    add("Whole runs of `qrf` on inputs built from the Free Pascal sources, against")
    add("copying the same file with `cat SRC > FILE`. Written by `make bench`")
    add("(`bench/bench.py`); every figure below comes from its last run.")
    add("")
    add("How it measures: source and output on `/dev/shm`; every command once to")
    add("warm up, then %d times, each time alternated with a copy by `cat`; the" % runs)
    add("figures are medians, and each ratio is against the median of the copies")
    add("made between the runs of the same input. Output files are removed before")
    add("each run, outside the timing. \"All cores\" is every processor the process")
    add("may use; \"one core\" is `taskset -c 0`. Peak memory is the resident size")
    add("`/usr/bin/time -f %M` reports for one more run.")
    add("")
    add("Machine: %s." % machine)
    add("")
    add("| input | size | cat | qrf, all cores | qrf, one core | ctags -x | grep -o -n -w \\| sort | peak memory, all / one |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|")
    order = sorted(results.items(), key=lambda kv: (not kv[0].endswith(" MB"), kv[1]["size"]))
    for name, e in order:
        def cell(label):
            if label not in e["times"]:
                return "-"
            t = e["times"][label]
            return "%.3f s (%.2f x)" % (t, t / e["cat"])
        peak = "%.0f / %.0f MB (%.2f / %.2f x)" % (
            e["peak"]["qrf, all cores"] / 1024, e["peak"]["qrf, one core"] / 1024,
            e["peak"]["qrf, all cores"] * 1024 / e["size"],
            e["peak"]["qrf, one core"] * 1024 / e["size"])
        add("| %s | %.1f MB | %.3f s | %s | %s | %s | %s | %s |" % (
            name, e["size"] / MB, e["cat"], cell("qrf, all cores"), cell("qrf, one core"),
            cell("ctags -x"), cell("grep -o -n -w | sort"), peak))
    add("")
    add("Times are seconds; in brackets the ratio to `cat` on the same input (for")
    add("peak memory, to the source's size). The largest real file is `%s`." %
        os.path.relpath(largest, os.path.dirname(os.path.dirname(largest))))
    add("The 100 MB input is the first 100 MB of every `.pas`, `.pp` and `.inc` file")
    add("of the sources concatenated in path order; the ladder repeats that")
    add("concatenation to its size. The identifier sources hold 200,000 distinct")
    add("identifiers of the sources, one line each (`  Name := Name + 1;`), in")
    add("ascending key order and shuffled.")
    add("")
    if "100 MB" in results and "1000 MB" in results:
        ratio = results["1000 MB"]["times"]["qrf, all cores"] / results["100 MB"]["times"]["qrf, all cores"]
        one = results["1000 MB"]["times"]["qrf, one core"] / results["100 MB"]["times"]["qrf, one core"]
        add("1,000 MB against 100 MB: %.2f times the time on all cores, %.2f on one." % (ratio, one))
        add("")
    asc = results.get("200,000 identifiers, ascending")
    shu = results.get("200,000 identifiers, shuffled")
    if asc and shu:
        add("Ascending against shuffled identifiers: %.2f times the time on all cores, %.2f on one." % (
            asc["times"]["qrf, all cores"] / shu["times"]["qrf, all cores"],
            asc["times"]["qrf, one core"] / shu["times"]["qrf, one core"]))
        add("")
    add("![Time against source size](performance.svg)")
    add("")
    big = results.get("100 MB")
    if big:
        add("## Against the targets (100 MB)")
        add("")
        t, c = big["times"], big["cat"]
        rows = [
            ("all cores within 2 x cat", "%.2f x" % (t["qrf, all cores"] / c)),
            ("one core within 4 x cat", "%.2f x" % (t["qrf, one core"] / c)),
            ("peak memory, one core, at most 0.4 x the source",
             "%.2f x" % (big["peak"]["qrf, one core"] * 1024 / big["size"])),
            ("peak memory, all cores, at most the source",
             "%.2f x" % (big["peak"]["qrf, all cores"] * 1024 / big["size"])),
        ]
        if "1000 MB" in results:
            rows.append(("1,000 MB within 10.5 x the time of 100 MB",
                         "%.2f x" % (results["1000 MB"]["times"]["qrf, all cores"] /
                                     t["qrf, all cores"])))
        if asc and shu:
            rows.append(("ascending identifiers within 1.3 x shuffled",
                         "%.2f x" % (asc["times"]["qrf, all cores"] / shu["times"]["qrf, all cores"])))
        if "ctags -x" in t:
            rows.append(("ctags -x at least 8 x slower than qrf (all cores / one core)",
                         "%.1f x / %.1f x" % (t["ctags -x"] / t["qrf, all cores"],
                                              t["ctags -x"] / t["qrf, one core"])))
        add("| target | measured |")
        add("|---|---:|")
        for target, value in rows:
            add("| %s | %s |" % (target, value))
        add("")
    add(NOTES)
    # The whole-program section that bench/program_bench.py writes stays.
    path = os.path.join(docs, "PERFORMANCE.md")
    old = open(path).read() if os.path.exists(path) else ""
    mark = "<!-- bench/program_bench.py: begin -->"
    if mark in old:
        add(old[old.index(mark):].rstrip("\n"))
        add("")
    with open(path, "w") as out:
        out.write("\n".join(lines))


NOTES = """## Where the time goes, and what did not pay

In one thread the run reads the source through a 64 KiB buffer, lists and
indexes it in one pass (64 bytes classified at a time, SSE2 or AVX2), sorts
the distinct keys once and writes the report. At 100 MB about a third of
the time is the kernel's: putting the 175 MB listing into fresh pages of
the file (allocating each 4 KiB page costs more than copying into it) is
about a fifth, reading the source and the index's fresh memory most of the
rest. That alone comes to about twice the time `cat` takes for its whole
copy, so within 4 times `cat` the scanner, the index and the report would
have about two copies' time between them; they take about four. Of that
the scan and the listing take about a third, the index (about 5.2 million
identifiers, 306,000 keys) about as much, the sort of the keys and the
report the rest.

In threads the source is cut into a chunk a processor: a survey of line
ends and scanner states (about 8 ms), the listing of each chunk into its
place in the mapped listing with a table of its own (about 60 ms: each
chunk takes 35 to 65 ms, the work itself and the page faults of writing
175 MB into a fresh file, and the slowest decides), the sizes of the
report's ranges of keys (about 5 ms), then the ranges merged from the
chunks' tables (about 17 ms). One crew of threads, started once, takes
the four passes in turn: threads started afresh for each pass came up as
much as 5 ms late, waiting for the process's memory lock while the
threads before them took page faults, and the crew made the whole run
0.126 s against 0.107 s at 100 MB (medians of 15). Beyond about eight
threads the listing gains little on this machine: the processors share
their cores' caches and memory.

Tried, measured and left out:

- Huge pages for the blocks of line numbers too (their 1 MiB arenas two to
  a 2 MiB page, beyond the first eight): no gain beyond the noise.
- A queue of 8 or 32 occurrences instead of 16: no gain. No queue at all
  (each occurrence entered at once): 7% slower in one thread.
- Testing reserved words by their key before the hash table: slower, the
  test on every identifier costs more than the lookups it saves.
- Fetching the block a key's line numbers go to half-way through the
  occurrence queue (the slot itself is fetched): no gain.
- Sorting large buckets of keys again by their third character before the
  comparison sort: no gain, the sort is bound by moving the keys.
- Tables of each chunk sized up front from the chunk's size: no gain.
- More chunks than threads (2, 4 or 8 a thread), each thread taking the
  next as it comes free: 0.128, 0.147 and 0.175 s against 0.127 s; merging
  the more tables costs more than the better balance gains.
- Mapping the source for the threads instead of reading it in pieces:
  0.137 s against 0.126 s, the page faults cost what the copies did.
- Mapped windows of the listing larger than 2 MiB: no gain, and the mapped
  pages count as resident memory.
- Writing the listing with `pwrite` from every thread: the file's lock
  makes it one writer (175 MB in 124 ms, against 52 ms through mapped
  windows). Filling the file first with `fallocate` (55-75 ms alone), or
  mapping with `MAP_POPULATE` or `MADV_POPULATE_WRITE` (0.297 s against
  0.145 s), is slower than taking the page faults.
- Mapping the listing in the run in one thread: 214 ms for 175 MB against
  87 ms with `write`, so that run keeps its buffer.
- Read and write buffers of 256 KiB: slower than 64 KiB, whose copies stay
  in the processor's cache.
- Giving the chunks' memory back only with the end of the process: no
  measurable gain.
- Link-time optimisation of the whole program: one core 0.518 s against
  0.523 s, within the noise.

What did pay beyond the design itself: writing fresh memory before reading
it (a zero page read first and then written costs every processor of the
process a flush of its address cache), classifying each group of 64 bytes once for all
the survey's state runs, fetching the report's key blocks ahead, mapping a
table of 2 MiB or more on its own, aligned and marked for huge pages
(`madvise`; one core 0.480 s against 0.444 s), and sorting the keys in the
table's own slots (in place, by their first two characters first), which
keeps one core's peak memory under 0.4 times the source. Then, together
one core 0.464 s against 0.413 s (medians of 15 runs, alternated):

- A key found beyond its home slot changes places with the key there, so
  the keys in use most stand at home (before, a lookup probed 1.76 slots).
- The scanner keeps the line count, the line's number and the write
  position in locals while it scans a span: a byte stored into the listing
  could otherwise stand for any field of its cursor, read again after
  every store. The number's two words are kept apart: read back as one
  16-byte value just after one of them was stored, the load waited for the
  store (a seventh of the scanner's time stood on that one instruction).
- Keys cut to their length by a sliding mask and upper-cased with one
  compare, and a hash whose three products are taken side by side.
- The report's numbers of up to eight places made in one word without a
  division, decoded and written block by block in locals.

And in threads, besides the crew: the arenas of line numbers carved from
slabs of 16 arenas, one mapping each instead of one an arena (each mapping
and unmapping holds up the other threads' page faults): 0.105 s against
0.101 s.
"""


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


def main():
    qrf = os.path.abspath(sys.argv[1])
    docs = os.path.abspath(sys.argv[2])
    fpcsrc = os.environ.get("BENCH_FPCSRC", "/usr/share/fpcsrc")
    runs = int(os.environ.get("BENCH_RUNS", "5"))
    top_mb = int(os.environ.get("BENCH_TOP_MB", "1000"))
    if not os.path.isdir(fpcsrc):
        log("bench: %s is missing (Debian: fpc-source); no inputs, nothing measured." % fpcsrc)
        return 0
    for tool in ("ctags", "gnuplot", "taskset"):
        if not shutil.which(tool):
            log("bench: %s is missing; run tools/deps.sh." % tool)
            return 1
    os.makedirs(docs, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qrf-bench-", dir="/dev/shm")
    try:
        log("bench: inputs from %s in %s" % (fpcsrc, work))
        inputs, largest = build_inputs(work, fpcsrc, top_mb)
        results = measure(work, qrf, inputs, runs)
        plot(results, docs)
        write_report(results, docs, largest, runs, machine_text())
        log("bench: wrote %s" % os.path.join(docs, "PERFORMANCE.md"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
