"""Times kel against its peers on one corpus, in one run, as whole processes.

Usage: bench.py KEL_BINARY [CORPUS] [--runs N] [--scaling] [--markdown FILE]

Each tool runs several times; the table shows the median wall time (CPU time
for the WebAssembly peer, whose runtime compiles on helper threads), the
spread (min..max), throughput, peak RSS and each time as a ratio to
`kel --select ALL`. Peers too slow for the whole corpus run on a fixed
sample and are extrapolated by bytes; their rows say so.
"""
from __future__ import annotations

import argparse
import os
import platform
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


def collect_corpus(root: Path) -> Corpus:
    files = sorted(p for p in root.rglob("*.py") if p.is_file() and not p.is_symlink())
    size = 0
    lines = 0
    for path in files:
        data = path.read_bytes()
        size += len(data)
        lines += data.count(b"\n")
    return Corpus(root, files, size, lines)


def run_once(argv: list[str], cwd: Path, env: dict[str, str] | None = None) -> Sample:
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    return Sample(wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss)


def measure(name: str, argv: list[str], runs: int, cwd: Path, *, env=None, fraction=1.0, use_cpu=False,
            note="") -> Row:
    run_once(argv, cwd, env)  # warm the page cache and any lazy compilation
    samples = [run_once(argv, cwd, env) for _ in range(runs)]
    return Row(name, samples, fraction, use_cpu, note)


def write_list(paths: list[Path], directory: Path, name: str) -> Path:
    target = directory / name
    target.write_text("".join(f"{p}\n" for p in paths), encoding="utf-8")
    return target


def sample_every(files: list[Path], step: int) -> list[Path]:
    return files[::step]


def bytes_of(paths: list[Path]) -> int:
    return sum(p.stat().st_size for p in paths)


def format_table(rows: list[Row], corpus: Corpus, reference: float) -> str:
    header = ("tool", "time (s)", "spread (s)", "files/s", "MB/s", "lines/s", "peak RSS (MiB)", "x kel")
    out = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for row in rows:
        times = [s.cpu if row.use_cpu else s.wall for s in row.samples]
        median = statistics.median(times)
        whole = median / row.fraction  # extrapolated to the whole corpus
        files_s = len(corpus.files) / whole
        mb_s = corpus.size / whole / 1e6
        lines_s = corpus.lines / whole
        rss = max(s.rss_kib for s in row.samples) / 1024
        name = row.name + (f" ({row.note})" if row.note else "")
        out.append(
            f"| {name} | {whole:.3f} | {min(times) / row.fraction:.3f}..{max(times) / row.fraction:.3f} | "
            f"{files_s:,.0f} | {mb_s:,.1f} | {lines_s:,.0f} | {rss:,.1f} | {whole / reference:,.2f} |"
        )
    return "\n".join(out)


def peer_available(module: str) -> bool:
    return subprocess.run([sys.executable, "-c", f"import {module}"], capture_output=True).returncode == 0


def main_table(kel: Path, corpus: Corpus, runs: int, work: Path) -> tuple[list[Row], float]:
    all_list = write_list(corpus.files, work, "all.txt")
    rows = [
        measure("kel --select ALL", [str(kel), "--select", "ALL", str(corpus.root)], runs, work),
        measure("kel (default rules)", [str(kel), str(corpus.root)], runs, work),
    ]
    reference = statistics.median(s.wall for s in rows[0].samples)
    py = ["python3", str(HERE / "py_parse.py")]
    rows.append(measure("CPython 3.13 ast.parse", py + ["ast", str(all_list)], max(3, runs // 2), work, env=PY313))
    rows.append(measure("CPython 3.13 tokenize", py + ["tokenize", str(all_list)], max(3, runs // 2), work,
                        env=PY313))
    sample = sample_every(corpus.files, 10)
    fraction = bytes_of(sample) / corpus.size
    if shutil.which("flake8"):
        rows.append(measure("flake8 -j1", ["flake8", "-j1", "--exit-zero", *map(str, sample)], 3, work,
                            fraction=fraction, note=f"every 10th file, extrapolated"))
    if shutil.which("pycodestyle"):
        rows.append(measure("pycodestyle", ["pycodestyle", *map(str, sample)], 3, work, fraction=fraction,
                            note="every 10th file, extrapolated"))
    small = sample_every(corpus.files, 50)
    if shutil.which("pylint"):
        rows.append(measure("pylint", ["pylint", "--exit-zero", "-j", "1", *map(str, small)], 1, work,
                            fraction=bytes_of(small) / corpus.size, note="every 50th file, extrapolated"))
    node_modules = HERE / ".node" / "node_modules"
    if shutil.which("node") and (node_modules / "@astral-sh" / "ruff-wasm-nodejs").exists():
        rows.append(measure("ruff (WebAssembly, node)", ["node", str(HERE / "ruff_check.js"), str(node_modules),
                                                         str(all_list)], 3, work, use_cpu=True,
                            note="CPU time"))
    rows.append(measure("read every byte (cat)", ["sh", "-c", f"xargs -d '\\n' cat < '{all_list}' > /dev/null"],
                        runs, work))
    return rows, reference


def scaling(kel: Path, corpus: Corpus, work: Path) -> str:
    lines = ["| input | size (MB) | time (s) | s per MB | peak RSS (MiB) |", "|---|---|---|---|---|"]

    def row(label: str, target: Path, size: int) -> None:
        samples = [run_once([str(kel), "--select", "ALL", str(target)], work) for _ in range(3)]
        wall = statistics.median(s.wall for s in samples)
        rss = max(s.rss_kib for s in samples) / 1024
        lines.append(f"| {label} | {size / 1e6:.1f} | {wall:.3f} | {wall / (size / 1e6):.4f} | {rss:.1f} |")

    for copies in (1, 2, 4):
        tree = work / f"copies{copies}"
        for index in range(copies):
            shutil.copytree(corpus.root, tree / str(index), symlinks=True,
                            ignore=shutil.ignore_patterns("__pycache__", "site-packages"), dirs_exist_ok=True)
        size = sum(p.stat().st_size for p in tree.rglob("*.py") if p.is_file() and not p.is_symlink())
        row(f"corpus x{copies}", tree, size)
        shutil.rmtree(tree)
    big = work / "big.py"
    chunk = "".join(p.read_text(encoding="utf-8", errors="replace") for p in corpus.files[:200]
                    if _parses(p))
    with big.open("w", encoding="utf-8") as handle:
        written = 0
        while written < 50_000_000:
            handle.write(chunk)
            written += len(chunk.encode("utf-8"))
    row("one file of 50 MB", big, big.stat().st_size)
    big.unlink()
    funcs = work / "functions.py"
    funcs.write_text("".join(f"def build_{i}():\n    return build_{i + 1}()\n\n\n" for i in range(5000)))
    row("5,000 top-level functions", funcs, funcs.stat().st_size)
    short = work / "short_lines.py"
    short.write_text("".join(f"x{i} = {i}\n" for i in range(100_000)))
    row("100,000 short lines", short, short.stat().st_size)
    return "\n".join(lines)


def _parses(path: Path) -> bool:
    import ast

    try:
        ast.parse(path.read_text(encoding="utf-8"))
    except (SyntaxError, ValueError, UnicodeDecodeError, RecursionError):
        return False
    return True


def machine() -> str:
    cpu = "unknown cpu"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return f"{platform.node()}: {cpu}, {os.cpu_count()} cores, {platform.system()} {platform.release()}"


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("kel", type=Path)
    parser.add_argument("corpus", type=Path, nargs="?")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scaling", action="store_true")
    parser.add_argument("--markdown", type=Path)
    args = parser.parse_args()
    root = args.corpus
    if root is None:
        root = Path(subprocess.check_output(
            ["python3", "-c", "import sysconfig; print(sysconfig.get_paths()['stdlib'])"], env=PY313,
            text=True).strip())
    corpus = collect_corpus(root.resolve())
    kel = args.kel.resolve()
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        rows, reference = main_table(kel, corpus, args.runs, work)
        report = [
            f"Corpus: {corpus.root} ({len(corpus.files):,} files, {corpus.size / 1e6:.1f} MB, "
            f"{corpus.lines:,} lines)",
            f"Machine: {machine()}",
            "",
            format_table(rows, corpus, reference),
        ]
        if args.scaling:
            report += ["", "Scaling (kel --select ALL):", "", scaling(kel, corpus, work)]
    text = "\n".join(report) + "\n"
    print(text, end="")
    if args.markdown:
        args.markdown.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
