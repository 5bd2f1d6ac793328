#!/usr/bin/env python3
"""How fast `kel server` answers an edit, and how much memory it holds.

1. Edit latency: a file of about 5,000 lines (the first top-level blocks of
   the corpus's longest module) is opened, then changed one character at a
   time (a letter typed into a comment and taken out again, alternately);
   each time is from writing the didChange to reading the
   publishDiagnostics of that version. Median, 99th percentile and maximum.
2. Memory: a second server opens many corpus files (every n-th, sorted by
   path), waits for all their diagnostics, and reports its peak and current
   resident memory, then closes them all and reports it again.

Usage: bench/server.py KEL [--corpus DIR] [--edits N] [--files N] [--markdown FILE]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import sysconfig
import time
from pathlib import Path


class Server:
    def __init__(self, kel, root):
        self.process = subprocess.Popen([kel, "server"], cwd=root, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, bufsize=0)
        self.next_id = 1
        self.send_request("initialize", {"processId": os.getpid(), "rootUri": Path(root).as_uri(),
                                         "capabilities": {}})
        self.notify("initialized", {})

    def write(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def read(self):
        length = None
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the server closed its output")
            if line in (b"\r\n", b"\n"):
                break
            name, _, value = line.decode().partition(":")
            if name.lower() == "content-length":
                length = int(value)
        body = b""
        while len(body) < length:
            body += self.process.stdout.read(length - len(body))
        return json.loads(body)

    def notify(self, method, params):
        self.write({"jsonrpc": "2.0", "method": method, "params": params})

    def send_request(self, method, params):
        request_id = self.next_id
        self.next_id += 1
        self.write({"jsonrpc": "2.0", "id": request_id, "method": method, "params": params})
        while True:
            message = self.read()
            if message.get("id") == request_id:
                return message

    def wait_published(self, uri=None, version=None):
        while True:
            message = self.read()
            if message.get("method") != "textDocument/publishDiagnostics":
                continue
            params = message["params"]
            if uri is None or (params["uri"] == uri and params.get("version") == version):
                return params

    def memory_kib(self):
        status = Path(f"/proc/{self.process.pid}/status").read_text()
        fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        return int(fields["VmHWM"].split()[0]), int(fields["VmRSS"].split()[0])

    def close(self):
        self.send_request("shutdown", None)
        self.notify("exit", None)
        self.process.wait(timeout=30)


def five_thousand_lines(corpus):
    """The top-level blocks of a long module of code (the decimal module's
    pure-Python twin in the standard library, else the module with the
    most lines outside tests, data tables and installed packages) up to
    the first statement or method after line 5,000 begins, so that the
    text still parses."""
    longest = corpus / "_pydecimal.py"
    if not longest.is_file():
        skipped = {"test", "tests", "site-packages", "pydoc_data"}
        longest = max((p for p in corpus.rglob("*.py") if not skipped.intersection(p.parts)),
                      key=lambda p: p.read_bytes().count(b"\n"))
    lines = longest.read_text(encoding="utf-8").splitlines(keepends=True)
    end = len(lines)
    for number in range(5000, len(lines)):
        # A top-level statement or a method of a top-level class.
        top_level = lines[number][:1] not in ("", " ", "\t", "\n", "#", ")", "]", "}")
        if top_level or lines[number].startswith(("    def ", "    @")):
            end = number
            break
    return longest, "".join(lines[:end])


def comment_position(text):
    """A line in the middle of the text holding a comment, and the column
    (UTF-16) just after its "#"."""
    lines = text.split("\n")
    middle = len(lines) // 2
    for offset in range(len(lines)):
        for number in (middle + offset, middle - offset):
            if 0 <= number < len(lines):
                stripped = lines[number].lstrip()
                if stripped.startswith("# ") and lines[number].isascii():
                    return number, lines[number].index("#") + 1
    raise RuntimeError("no comment line to edit")


def edit_latency(kel, corpus, edits):
    source, text = five_thousand_lines(corpus)
    root = Path("/tmp/kel-bench-server")
    root.mkdir(exist_ok=True)
    uri = (root / "edited.py").as_uri()
    server = Server(kel, root)
    server.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "python", "version": 1,
                                                            "text": text}})
    first = server.wait_published(uri, 1)
    line, column = comment_position(text)
    times = []
    for version in range(2, edits + 2):
        if version % 2 == 0:
            change = {"range": {"start": {"line": line, "character": column},
                                "end": {"line": line, "character": column}}, "text": "x"}
        else:
            change = {"range": {"start": {"line": line, "character": column},
                                "end": {"line": line, "character": column + 1}}, "text": ""}
        start = time.perf_counter()
        server.notify("textDocument/didChange", {"textDocument": {"uri": uri, "version": version},
                                                 "contentChanges": [change]})
        server.wait_published(uri, version)
        times.append((time.perf_counter() - start) * 1000)
    server.close()
    times.sort()
    return {
        "source": f"{source} (first {text.count(chr(10)):,} lines, {len(text.encode()):,} bytes, "
                  f"{len(first['diagnostics']):,} diagnostics)",
        "median": statistics.median(times),
        "p99": times[int(len(times) * 0.99) - 1],
        "max": times[-1],
        "edits": edits,
    }


def open_many(kel, corpus, count):
    files = sorted(p for p in corpus.rglob("*.py") if p.is_file())
    step = max(1, len(files) // count)
    chosen = files[::step][:count]
    server = Server(kel, corpus)
    _, base = server.memory_kib()
    total = 0
    for number, path in enumerate(chosen):
        text = path.read_text(encoding="utf-8", errors="replace")
        total += len(text.encode())
        server.notify("textDocument/didOpen", {"textDocument": {"uri": path.as_uri(), "languageId": "python",
                                                                "version": 1, "text": text}})
    published = 0
    while published < len(chosen):
        server.wait_published()
        published += 1
    peak, held = server.memory_kib()
    for path in chosen:
        server.notify("textDocument/didClose", {"textDocument": {"uri": path.as_uri()}})
    for _ in chosen:
        server.wait_published()
    _, closed = server.memory_kib()
    server.close()
    return {"files": len(chosen), "bytes": total, "base": base, "peak": peak, "held": held, "closed": closed}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kel")
    parser.add_argument("--corpus", type=Path, default=Path(sysconfig.get_paths()["stdlib"]))
    parser.add_argument("--edits", type=int, default=1000)
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--markdown", type=Path)
    args = parser.parse_args()
    kel = str(Path(args.kel).resolve())
    latency = edit_latency(kel, args.corpus, args.edits)
    memory = open_many(kel, args.corpus, args.files)
    mib = lambda kib: f"{kib / 1024:.1f}"
    report = "\n".join([
        f"Edited: {latency['source']}",
        f"Open: {memory['files']} files of {args.corpus} (every n-th by path, {memory['bytes'] / 1e6:.1f} MB)",
        "",
        "| measure | value |",
        "|---|---:|",
        f"| one-character didChange to publishDiagnostics, median ({latency['edits']} edits) | {latency['median']:.2f} ms |",
        f"| the same, 99th percentile | {latency['p99']:.2f} ms |",
        f"| the same, slowest | {latency['max']:.2f} ms |",
        f"| resident memory, server started | {mib(memory['base'])} MiB |",
        f"| peak resident memory with {memory['files']} files open | {mib(memory['peak'])} MiB |",
        f"| resident memory with them open, after their diagnostics | {mib(memory['held'])} MiB |",
        f"| resident memory after closing them | {mib(memory['closed'])} MiB |",
        "",
    ])
    print(report)
    if args.markdown:
        args.markdown.write_text(report)


if __name__ == "__main__":
    sys.exit(main())
