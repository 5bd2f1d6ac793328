"""Times kel against its peers on one corpus, in one run, as whole processes.

Usage: bench.py KEL_BINARY [CORPUS] [--runs N] [--scaling] [--formats] [--markdown FILE]

Each tool runs several times after one warm-up run (`kel --select ALL` and
ast.parse in turn, one run of each per round, so that their ratio does not
depend on when the load of a shared machine changed); the table shows the
median time, the spread (min..max), throughput, peak RSS and each time as a
ratio to `kel --select ALL`. Times are wall-clock times, except for the
WebAssembly peer, whose runtime compiles and collects garbage on helper
threads: its row shows CPU time (user + system) and is compared with kel's
CPU time. Peers too slow for the whole corpus run on a fixed sample (every
10th or 50th file) and are extrapolated by bytes; their rows say so.

With --scaling, kel also runs over the corpus copied 1, 2 and 4 times, one
file of 50 MB, a module of 5,000 top-level functions and a file of 100,000
short lines, a dense file of `x=1;` repeated, and KELD03 alone over 20,000
and 80,000 definitions whose names share their length and their ends; the
time per MB, the peak memory per MB and the time per definition at n and 4n
are checked; and every output format runs over a dense file of n and 4n
findings on one line (--formats runs that part alone).
"""
from __future__ import annotations

import argparse
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
PY313 = dict(os.environ, PYENV_VERSION="3.13.0")
DEBIAN_PYTHON = "/usr/bin/python3"
MIB = 1024 * 1024
TIME = "/usr/bin/time" if Path("/usr/bin/time").exists() else None  # GNU time, for peak RSS


@dataclass(frozen=True)
class Corpus:
    root: Path
    files: list[Path]
    size: int
    lines: int


@dataclass(frozen=True)
class Sample:
    wall: float
    cpu: float
    rss_kib: int


@dataclass(frozen=True)
class Row:
    name: str
    samples: list[Sample]
    fraction: float  # share of the corpus bytes the tool processed
    use_cpu: bool
    note: str

    def times(self) -> list[float]:
        return [s.cpu if self.use_cpu else s.wall for s in self.samples]

    def median(self) -> float:
        """The median time, extrapolated to the whole corpus."""
        return statistics.median(self.times()) / self.fraction


def is_source_name(name: str) -> bool:
    """kel's extension rule: the part after the last dot is "py", and a name
    that begins with its only dot (".py") has no extension."""
    stem, dot, extension = name.rpartition(".")
    return dot == "." and extension == "py" and stem != ""


def collect_corpus(root: Path) -> Corpus:
    """The files kel lints under `root`: every *.py, through directory links
    too (each directory entered once), in kel's order (component-wise)."""
    files: list[Path] = []
    seen: set[tuple[int, int]] = set()
    for directory, subdirs, names in os.walk(root, followlinks=True):
        info = os.stat(directory)
        if (info.st_dev, info.st_ino) in seen:
            subdirs[:] = []
            continue
        seen.add((info.st_dev, info.st_ino))
        files += [Path(directory, name) for name in names if is_source_name(name)]
    files.sort(key=lambda p: [part.encode("utf-8", "surrogateescape") for part in p.parts])
    size = 0
    lines = 0
    for path in files:
        try:
            data = path.read_bytes()
        except OSError:
            continue
        size += len(data)
        lines += data.count(b"\n")
    return Corpus(root, files, size, lines)


# The json output, timed in turn with the report it must not cost much more than.
JSON_ROW = "kel --select ALL --output-format json"


def run_once(argv: list[str], cwd: Path, env: dict[str, str] | None = None) -> Sample:
    """Runs one process to its end: wall time, CPU time (user + system, its
    children included) and peak RSS.

    A child forked from this (larger) Python process inherits its high-water
    mark across exec, so the kernel's figure for a direct child is at least
    our own size. The peak is therefore taken from GNU time, whose own child
    starts from a small process; the time is measured here."""
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss_file:
        launcher = [TIME, "-f", "%M", "-o", rss_file.name] if TIME else []
        start = time.perf_counter()
        proc = subprocess.Popen(launcher + argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        rss_kib = usage.ru_maxrss
        if TIME:
            rss_kib = int(rss_file.read().strip().splitlines()[-1])
    return Sample(wall, usage.ru_utime + usage.ru_stime, rss_kib)


def measure(name: str, argv: list[str], runs: int, cwd: Path, *, env=None, fraction=1.0, use_cpu=False,
            note="", warm_up=True) -> Row:
    print(f"  timing {name} ...", file=sys.stderr, flush=True)
    if warm_up:
        run_once(argv, cwd, env)  # warm the page cache and any lazy compilation
    samples = [run_once(argv, cwd, env) for _ in range(runs)]
    return Row(name, samples, fraction, use_cpu, note)


def measure_interleaved(tools: list[tuple[str, list[str], int, dict[str, str] | None]], cwd: Path) -> list[Row]:
    """Times tools whose ratio is a target with their runs taken in turn
    (one run of each, then the next round), so that a change in the
    machine's load during the run weighs on all of them alike. Each
    tool is (name, argv, runs, env)."""
    for name, argv, _, env in tools:
        print(f"  timing {name} (in turn with the others) ...", file=sys.stderr, flush=True)
        run_once(argv, cwd, env)  # warm the page cache
    samples: list[list[Sample]] = [[] for _ in tools]
    for round_index in range(max(runs for _, _, runs, _ in tools)):
        for k, (_, argv, runs, env) in enumerate(tools):
            if round_index < runs:
                samples[k].append(run_once(argv, cwd, env))
    return [Row(name, taken, 1.0, False, "") for (name, _, _, _), taken in zip(tools, samples)]


def write_list(paths: list[Path], directory: Path, name: str) -> Path:
    target = directory / name
    target.write_text("".join(f"{p}\n" for p in paths), encoding="utf-8", errors="surrogateescape")
    return target


def bytes_of(paths: list[Path]) -> int:
    return sum(p.stat().st_size for p in paths)


def format_table(rows: list[Row], corpus: Corpus, kel_wall: float, kel_cpu: float) -> str:
    header = ("tool", "time (s)", "spread (s)", "files/s", "MB/s", "lines/s", "peak RSS (MiB)", "x kel")
    out = ["| " + " | ".join(header) + " |", "|---|" + "---:|" * (len(header) - 1)]
    for row in rows:
        times = row.times()
        whole = row.median()
        files_s = len(corpus.files) / whole
        mb_s = corpus.size / whole / 1e6
        lines_s = corpus.lines / whole
        rss = max(s.rss_kib for s in row.samples) / 1024
        reference = kel_cpu if row.use_cpu else kel_wall
        name = row.name + (f" ({row.note})" if row.note else "")
        out.append(
            f"| {name} | {whole:.3f} | {min(times) / row.fraction:.3f}..{max(times) / row.fraction:.3f} | "
            f"{files_s:,.0f} | {mb_s:,.1f} | {lines_s:,.0f} | {rss:,.1f} | {whole / reference:,.2f} |"
        )
    return "\n".join(out)


def flake8_command() -> list[str] | None:
    """flake8 as Debian installs it: python3-flake8 ships the module; the
    `flake8` command comes with the separate flake8 package."""
    if shutil.which("flake8"):
        return ["flake8"]
    if Path(DEBIAN_PYTHON).exists() and subprocess.run([DEBIAN_PYTHON, "-c", "import flake8"],
                                                        capture_output=True).returncode == 0:
        return [DEBIAN_PYTHON, "-m", "flake8"]
    return None


def cpython313() -> str:
    """The CPython 3.13 interpreter itself, not a version-manager shim, so
    that its rows hold no launcher overhead."""
    found = subprocess.check_output(
        ["python3", "-c", "import sys; assert sys.version_info[:2] == (3, 13), sys.version; print(sys.executable)"],
        env=PY313, text=True).strip()
    return found


def check_kel(kel: Path, root: Path, work: Path) -> str:
    """Runs kel once with its output captured and says what it found; stops
    the benchmark when kel did not produce a report."""
    proc = subprocess.run([str(kel), "--select", "ALL", str(root)], cwd=work, capture_output=True)
    found = [line for line in proc.stdout.split(b"\n") if line.startswith(b"Found ")]
    if proc.returncode not in (0, 1) or (proc.returncode == 1 and not found):
        sys.exit(f"kel failed on {root} (status {proc.returncode}): {proc.stderr[-2000:].decode(errors='replace')}")
    warnings = proc.stderr.count(b"\n")
    summary = found[0].decode() if found else "no findings"
    return f"{summary}, {len(proc.stdout) / 1e6:.1f} MB of report, {warnings} files skipped (read or syntax errors)"


def main_table(kel: Path, corpus: Corpus, runs: int, work: Path) -> tuple[list[Row], Row]:
    all_list = write_list(corpus.files, work, "all.txt")
    python = cpython313()
    py = [python, str(HERE / "py_parse.py")]
    # kel and ast.parse, and the report against the json output, whose
    # ratios are targets, are timed in turn.
    kel_all, json_all, ast_parse = measure_interleaved(
        [("kel --select ALL", [str(kel), "--select", "ALL", str(corpus.root)], runs, None),
         (JSON_ROW, [str(kel), "--select", "ALL", "--output-format", "json", str(corpus.root)], runs, None),
         ("CPython 3.13 ast.parse", py + ["ast", str(all_list)], max(3, runs // 2), PY313)], work)
    rows = [kel_all, json_all, measure("kel (default rules)", [str(kel), str(corpus.root)], runs, work), ast_parse]
    rows.append(measure("CPython 3.13 tokenize", py + ["tokenize", str(all_list)], max(3, runs // 2), work,
                        env=PY313))
    sample = corpus.files[::10]
    fraction = bytes_of(sample) / corpus.size
    flake8 = flake8_command()
    if flake8:
        rows.append(measure("flake8 -j1", flake8 + ["-j1", "--exit-zero", *map(str, sample)], 3, work,
                            fraction=fraction, note="every 10th file, extrapolated"))
    if shutil.which("pycodestyle"):
        rows.append(measure("pycodestyle", ["pycodestyle", *map(str, sample)], 3, work, fraction=fraction,
                            note="every 10th file, extrapolated"))
    small = corpus.files[::50]
    if shutil.which("pylint"):
        rows.append(measure("pylint -j1", ["pylint", "--exit-zero", "-j", "1", *map(str, small)], 1, work,
                            fraction=bytes_of(small) / corpus.size, note="every 50th file, extrapolated, one run",
                            warm_up=False))
    node_modules = HERE / ".node" / "node_modules"
    if shutil.which("node") and (node_modules / "@astral-sh" / "ruff-wasm-nodejs").exists():
        rows.append(measure("ruff (WebAssembly, node)", ["node", str(HERE / "ruff_check.js"), str(node_modules),
                                                         str(all_list)], 3, work, use_cpu=True,
                            note="CPU time, vs kel's CPU time"))
    rows.append(measure("read every byte (cat)", ["sh", "-c", f"xargs -d '\\n' cat < '{all_list}' > /dev/null"],
                        runs, work))
    return rows, kel_all


def targets(rows: list[Row], kel_all: Row, corpus: Corpus) -> str:
    by_name = {row.name: row for row in rows}
    kel_wall = kel_all.median()
    out = ["| target | measured | goal | met |", "|---|---:|---:|---|"]

    def faster_than(label: str, name: str, goal: float) -> None:
        row = by_name.get(name)
        if row is None:
            out.append(f"| {label} | (peer not available) | >= {goal:g}x | |")
            return
        value = row.median() / kel_wall
        out.append(f"| {label} | {value:,.1f}x | >= {goal:g}x | {'yes' if value >= goal else 'NO'} |")

    faster_than("kel --select ALL faster than ast.parse", "CPython 3.13 ast.parse", 20)
    faster_than("kel --select ALL faster than flake8 -j1", "flake8 -j1", 100)
    json_ratio = by_name[JSON_ROW].median() / kel_wall
    out.append(f"| kel --select ALL --output-format json against the report | {json_ratio:,.2f}x | <= 1.3x | "
               f"{'yes' if json_ratio <= 1.3 else 'NO'} |")
    floor = by_name["read every byte (cat)"].median()
    times_floor = kel_wall / floor
    out.append(f"| kel --select ALL within the floor of reading | {times_floor:,.1f}x the floor | <= 25x | "
               f"{'yes' if times_floor <= 25 else 'NO'} |")
    rss = max(s.rss_kib for s in kel_all.samples) / 1024
    bound = 1.5 * corpus.size / MIB + 32
    out.append(f"| kel --select ALL peak RSS | {rss:,.1f} MiB | <= {bound:,.1f} MiB (1.5 x corpus + 32) | "
               f"{'yes' if rss <= bound else 'NO'} |")
    return "\n".join(out)


def scaling(kel: Path, corpus: Corpus, work: Path) -> str:
    lines = ["| input | size (MB) | time (s) | spread (s) | s per MB | peak RSS (MiB) | RSS per MB of input | "
             "report (MB) |",
             "|---|---:|---:|---:|---:|---:|---:|---:|"]
    copies_rows: list[tuple[int, float, float, int]] = []

    def row(label: str, target: Path, size: int, select: str | None = "ALL") -> tuple[float, float, int]:
        print(f"  scaling: {label} ...", file=sys.stderr, flush=True)
        argv = [str(kel)] + (["--select", select] if select else []) + [str(target)]
        proc = subprocess.run(argv, cwd=work, capture_output=True)
        if b"skipping" in proc.stderr and target.is_file():
            sys.exit(f"kel could not parse the generated input {target}: {proc.stderr[:500].decode()}")
        report = len(proc.stdout)
        samples = [run_once(argv, work) for _ in range(3)]
        walls = [s.wall for s in samples]
        wall = statistics.median(walls)
        rss = max(s.rss_kib for s in samples) / 1024
        mb = size / 1e6
        lines.append(f"| {label} | {mb:.1f} | {wall:.3f} | {min(walls):.3f}..{max(walls):.3f} | {wall / mb:.4f} | "
                     f"{rss:.1f} | {rss / mb:.2f} | {report / 1e6:.1f} |")
        return wall, rss, report

    for copies in (1, 2, 4):
        tree = work / f"copies{copies}"
        size = 0
        for index in range(copies):
            for path in corpus.files:
                target = tree / str(index) / path.relative_to(corpus.root)
                target.parent.mkdir(parents=True, exist_ok=True)
                try:
                    shutil.copyfile(path, target)
                except OSError:
                    continue
                size += target.stat().st_size
        wall, rss, report = row(f"corpus x{copies}", tree, size)
        copies_rows.append((size, wall, rss, report))
        shutil.rmtree(tree)

    # One big module: whole files that parse, each ending with a line break,
    # repeated up to 50 MB.
    big = work / "big.py"
    pieces = []
    for path in corpus.files[:300]:
        text = _parsable_text(path)
        if text is not None:
            pieces.append(text if text.endswith("\n") else text + "\n")
    chunk = "".join(pieces).encode("utf-8")
    with big.open("wb") as handle:
        for _ in range(-(-50_000_000 // len(chunk))):
            handle.write(chunk)
    row("one file of 50 MB", big, big.stat().st_size)
    big.unlink()
    funcs = work / "functions.py"
    funcs.write_text("".join(f"def build_{i}():\n    return build_{i + 1}()\n\n\n" for i in range(5000)))
    row("5,000 top-level functions", funcs, funcs.stat().st_size)
    short = work / "short_lines.py"
    short.write_text("".join(f"x{i} = {i}\n" for i in range(100_000)))
    row("100,000 short lines", short, short.stat().st_size)
    # Dense code: the most tokens and nodes per byte, so the peak memory per
    # byte of source is at its highest. KELD03 alone reads the whole tree and
    # reports nothing here; the default rules report every `x` (KELN03), so
    # that the findings weigh too.
    dense = work / "dense.py"
    dense.write_bytes(b"x=1;" * 2_500_000 + b"\n")
    _, dense_rss, _ = row("KELD03 alone, x=1; 2,500,000 times on one line", dense, dense.stat().st_size,
                          select="KELD03")
    dense_bytes_per_byte = dense_rss * MIB / dense.stat().st_size
    _, found_rss, _ = row("default rules, x=1; 2,500,000 times on one line (2,500,000 findings)", dense,
                          dense.stat().st_size, select=None)
    found_bytes_per_byte = found_rss * MIB / dense.stat().st_size
    dense.unlink()
    # Definition names that share their length and their first and last
    # bytes, at n and 4n definitions, each calling the one above it: KELD03
    # alone.
    look_alike_rows = []
    for count in (20_000, 80_000):
        alike = work / f"look_alike_{count}.py"
        alike.write_text("def test_case_000000_x():\n    return 0\n" + "".join(
            f"def test_case_{i:06d}_x():\n    return test_case_{i - 1:06d}_x()\n" for i in range(1, count)))
        wall, _, _ = row(f"KELD03 alone, {count:,} look-alike definitions", alike, alike.stat().st_size,
                         select="KELD03")
        look_alike_rows.append((count, wall))
        alike.unlink()

    per_mb = [wall / (size / 1e6) for size, wall, _, _ in copies_rows]
    spread = max(per_mb) / min(per_mb) - 1
    (size1, _, rss1, report1), (size4, _, rss4, report4) = copies_rows[0], copies_rows[-1]
    growth = (rss4 - rss1) * MIB / (size4 - size1)
    report_growth = (report4 - report1) / (size4 - size1)
    lines += [
        "",
        f"Time per MB across the copies: {min(per_mb):.4f}..{max(per_mb):.4f} s, spread {spread:.1%} "
        f"(flat within 15%: {'yes' if spread <= 0.15 else 'NO'}).",
        f"Peak RSS from x1 to x4 grows by {growth:.2f} bytes per byte of added source, the report text by "
        f"{report_growth:.2f}; RSS per MB of input is {rss1 / (size1 / 1e6):.2f} at x1 and "
        f"{rss4 / (size4 / 1e6):.2f} at x4 (linear growth: the run keeps the report text, the excerpt lines "
        f"and one compact record per finding, nothing per byte of source).",
        f"Dense code (x=1; repeated) peaks at {dense_bytes_per_byte:.1f} bytes of memory per byte of source "
        f"with KELD03 alone and at {found_bytes_per_byte:.1f} with the default rules, which find every `x`.",
    ]
    (n1, wall1), (n4, wall4) = look_alike_rows
    per_definition = [wall1 / n1, wall4 / n4]
    growth = per_definition[1] / per_definition[0]
    lines.append(f"KELD03 on look-alike names: {per_definition[0] * 1e6:.2f} us per definition at {n1:,}, "
                 f"{per_definition[1] * 1e6:.2f} at {n4:,} ({growth:.2f}x; near-linear within 1.5x: "
                 f"{'yes' if growth <= 1.5 else 'NO'}).")
    return "\n".join(lines)


FORMATS = ("full", "concise", "json", "json-lines", "sarif", "github", "gitlab", "junit")


def format_scaling(kel: Path, work: Path, n: int = 250_000) -> str:
    """Every output format over a dense file of n and 4n findings (`x=1;`
    repeated on one line, a KELN03 finding per `x`, all on that line): the
    median time of 3 runs and the peak RSS at each size, and how each grew.
    Four times the findings (and the line four times as long) should take
    about four times the time and memory; a format that does work or keeps
    a copy per finding that grows with the line shows as 16."""
    print("  formats at n and 4n findings ...", file=sys.stderr, flush=True)
    files = []
    for count in (n, 4 * n):
        dense = work / f"dense_{count}.py"
        dense.write_bytes(b"x=1;" * count + b"\n")
        files.append(dense)
    lines = [f"| format | time at {n:,} (s) | time at {4 * n:,} (s) | time growth | peak RSS at {n:,} (MiB) | "
             f"peak RSS at {4 * n:,} (MiB) | RSS growth |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    worst = 0.0
    for name in FORMATS:
        measured = []
        for dense in files:
            argv = [str(kel), "--select", "KELN03", "--output-format", name, str(dense)]
            samples = [run_once(argv, work) for _ in range(3)]
            measured.append((statistics.median(s.wall for s in samples), max(s.rss_kib for s in samples) / 1024))
        (t1, r1), (t4, r4) = measured
        worst = max(worst, t4 / t1, r4 / r1)
        lines.append(f"| {name} | {t1:.3f} | {t4:.3f} | {t4 / t1:.2f}x | {r1:.1f} | {r4:.1f} | {r4 / r1:.2f}x |")
    for dense in files:
        dense.unlink()
    lines += ["", f"Largest growth from {n:,} to {4 * n:,} findings: {worst:.2f}x (linear, within 6x: "
                  f"{'yes' if worst <= 6 else 'NO'})."]
    return "\n".join(lines)


def _parsable_text(path: Path) -> str | None:
    import ast

    try:
        text = path.read_text(encoding="utf-8")
        ast.parse(text)
    except (OSError, SyntaxError, ValueError, UnicodeDecodeError, RecursionError):
        return None
    return text.removeprefix("\ufeff")


def machine() -> str:
    cpu = "unknown cpu"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = ""
    try:
        for line in Path("/proc/meminfo").read_text().splitlines():
            if line.startswith("MemTotal:"):
                memory = f", {int(line.split()[1]) / MIB:.0f} GiB RAM"
                break
    except (OSError, ValueError):
        pass
    return f"{cpu}, {os.cpu_count()} cores{memory}, {platform.system()} {platform.release()}"


def versions(kel: Path) -> str:
    def output(argv: list[str], env=None) -> str:
        try:
            proc = subprocess.run(argv, capture_output=True, text=True, env=env, timeout=60)
        except (OSError, subprocess.TimeoutExpired):
            return "?"
        return " ".join((proc.stdout or proc.stderr).split()) or "?"

    parts = [output([str(kel), "--version"]), output([cpython313(), "--version"])]
    flake8 = flake8_command()
    if flake8:
        parts.append(f"flake8 {output(flake8 + ['--version'])}")
    if shutil.which("pycodestyle"):
        parts.append(f"pycodestyle {output(['pycodestyle', '--version'])}")
    if shutil.which("pylint"):
        parts.append(output(["pylint", "--version"]))
    package = HERE / ".node" / "node_modules" / "@astral-sh" / "ruff-wasm-nodejs" / "package.json"
    if package.exists():
        import json

        parts.append(f"ruff-wasm-nodejs {json.loads(package.read_text())['version']} on node "
                     f"{output(['node', '--version'])}")
    return "; ".join(parts)


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("kel", type=Path)
    parser.add_argument("corpus", type=Path, nargs="?")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scaling", action="store_true")
    parser.add_argument("--markdown", type=Path)
    parser.add_argument("--stages", type=Path, help="the kel_stages tool: adds where kel's time goes")
    parser.add_argument("--formats", action="store_true",
                        help="only the output formats at n and 4n findings on a dense file")
    args = parser.parse_args()
    if args.formats:
        with tempfile.TemporaryDirectory() as tmp:
            text = (f"Output formats on a dense file (kel --select KELN03 --output-format F; "
                    f"{time.strftime('%Y-%m-%d %H:%M %Z')}):\n\n" + format_scaling(args.kel.resolve(), Path(tmp)) + "\n")
        print(text, end="")
        if args.markdown:
            args.markdown.write_text(text, encoding="utf-8")
        return
    root = args.corpus
    if root is None:
        root = Path(subprocess.check_output(
            ["python3", "-c", "import sysconfig; print(sysconfig.get_paths()['stdlib'])"], env=PY313,
            text=True).strip())
    corpus = collect_corpus(root.resolve())
    if not corpus.files or corpus.size == 0:
        sys.exit(f"no Python files under {root}")
    kel = args.kel.resolve()
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        found = check_kel(kel, corpus.root, work)
        rows, kel_all = main_table(kel, corpus, args.runs, work)
        kel_cpu = statistics.median(s.cpu for s in kel_all.samples)
        report = [
            f"Corpus: {corpus.root} ({len(corpus.files):,} files, {corpus.size / 1e6:.1f} MB, "
            f"{corpus.lines:,} lines); kel --select ALL: {found}",
            f"Machine: {machine()}",
            f"Versions: {versions(kel)}",
            f"Command: {' '.join(shlex.quote(a) for a in sys.argv)} ({args.runs} runs after a warm-up; "
            f"{time.strftime('%Y-%m-%d %H:%M %Z')})",
            "",
            format_table(rows, corpus, kel_all.median(), kel_cpu),
            "",
            "Targets:",
            "",
            targets(rows, kel_all, corpus),
        ]
        if args.stages:
            print("  timing kel's stages ...", file=sys.stderr, flush=True)
            stages = subprocess.run([str(args.stages.resolve()), str(corpus.root), "--repeat", "3"], cwd=work,
                                    capture_output=True, text=True, check=True).stdout.strip()
            report += ["", "Where kel's time goes (kel_stages, one process, fastest of 3 passes per stage):", "",
                       stages]
            report += parser_ratio(stages, rows)
        if args.scaling:
            report += ["", "Scaling (kel --select ALL):", "", scaling(kel, corpus, work)]
            report += ["", "Output formats on a dense file (kel --select KELN03 --output-format F):", "",
                       format_scaling(kel, work)]
    text = "\n".join(report) + "\n"
    print(text, end="")
    if args.markdown:
        args.markdown.write_text(text, encoding="utf-8")


def parser_ratio(stages: str, rows) -> list[str]:
    """The parser alone against CPython's ast.parse of the same run."""
    # The stage table shows tokenizing and parsing apart; parse_module does
    # both.
    stage_ms = {}
    for line in stages.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 2 and (cells[0] == "tokenize" or cells[0].startswith("parse (")):
            try:
                stage_ms[cells[0].split(" ")[0]] = float(cells[1].replace(",", ""))
            except ValueError:
                pass
    parse_ms = stage_ms["tokenize"] + stage_ms["parse"] if len(stage_ms) == 2 else None
    cpython = next((r for r in rows if r.name.startswith("CPython 3.13 ast.parse")), None)
    if parse_ms is None or cpython is None:
        return []
    cpython_s = statistics.median(s.wall for s in cpython.samples)
    return ["", f"Parser alone: parse_module (tokenizing included) takes {parse_ms:.1f} ms over the corpus, "
                f"{cpython_s * 1000 / parse_ms:.1f} times faster than CPython's ast.parse in this run "
                f"({cpython_s:.2f} s as a whole process)."]


if __name__ == "__main__":
    main()
