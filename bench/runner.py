#!/usr/bin/env python3
"""runner.py --cases FILE --launcher MEASURE [--rounds N] [--only REGEX] [--json FILE]
          [--timeout SECONDS]
runner.py --from-json FILE

Runs side-by-side cases and prints their table (Markdown).

The cases file has one line per program: CASE MEASURE LABEL COMMAND...
  CASE     lines with the same name form one case; the case's first line is Corvelin's, and the
           others are compared with it.
  MEASURE  N:UNIT when the measured operation is N operations of UNIT (times per UNIT, rates in
           UNIT/s), bytes:N when it handles N bytes (rates in MB/s, 10^6 bytes).
  LABEL    the program's name in the table.
  COMMAND  the program and its arguments; $NAME and ${NAME} come from the environment. A line
           that names a variable the environment lacks is left out, with a note.
Blank lines and lines starting with "#" are ignored.

Each program runs once per sample, warms up, times its measured operation and prints exactly one
line "elapsed_ns=<integer>" on stdout. The programs of a case run in turn (A B C A B C ...), ROUNDS
samples each. For every program the table shows the median, the range, the rate, its time divided
into Corvelin's (above 1: Corvelin is faster), and the median of the samples' peak memory (the
maximum resident set that wait4 reports, through MEASURE: bench/peers/measure.c). Cases named
PREFIX-threads-N (with a PREFIX-threads-1) go into a scaling table instead. --from-json prints
the tables of the samples that an earlier run saved with --json.
"""
import argparse
import json
import os
import re
import shlex
import statistics
import subprocess
import sys
import tempfile


class Program:
    def __init__(self, case, measure, label, command, line):
        self.case = case
        self.label = label
        self.command = command
        self.line = line
        self.times = []  # seconds per sample
        self.peaks = []  # KiB per sample
        kind, _, amount = measure.partition(":")
        if kind == "bytes":
            self.bytes, self.ops, self.unit = int(amount), None, None
        else:
            self.bytes, self.ops, self.unit = None, int(kind), amount or "op"


def read_cases(path):
    cases = {}
    with open(path) as f:
        for number, text in enumerate(f, 1):
            text = text.strip()
            if not text or text.startswith("#"):
                continue
            fields = text.split(None, 3)
            if len(fields) < 4:
                sys.exit(f"{path}:{number}: expected CASE MEASURE LABEL COMMAND")
            case, measure, label, command = fields
            expanded = os.path.expandvars(command)
            missing = re.findall(r"\$\{?(\w+)", expanded)
            if missing:
                print(f"note: {case}/{label} left out: ${missing[0]} is not set", file=sys.stderr)
                continue
            cases.setdefault(case, []).append(
                Program(case, measure, label, shlex.split(expanded), number))
    return cases


def sample(program, timeout, launcher):
    """Runs the program once through the launcher; returns (seconds, peak KiB)."""
    with tempfile.TemporaryFile() as errors, tempfile.NamedTemporaryFile("r") as peak:
        child = subprocess.Popen([launcher, peak.name] + program.command,
                                 stdout=subprocess.PIPE, stderr=errors)
        try:
            out, _ = child.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            child.kill()
            raise RuntimeError(f"{program.case}/{program.label}: no result in {timeout} s")
        out = out.decode(errors="replace")
        errors.seek(0)
        err = errors.read().decode(errors="replace")
        kib = peak.read().strip().partition("=")[2]
    lines = [line for line in out.splitlines() if line.startswith("elapsed_ns=")]
    if child.returncode != 0 or len(lines) != 1 or not kib:
        raise RuntimeError(f"{program.case}/{program.label} (exit {child.returncode}): "
                           f"{' '.join(program.command)}\n{out}{err}")
    return int(lines[0].split("=", 1)[1]) / 1e9, int(kib)


def run_case(programs, rounds, timeout, launcher):
    for _ in range(rounds):
        for program in programs:
            seconds, peak = sample(program, timeout, launcher)
            program.times.append(seconds)
            program.peaks.append(peak)


def per_op(program, seconds):
    return seconds / program.ops if program.ops else seconds


def time_text(seconds):
    if seconds >= 1:
        return f"{seconds:.3g} s"
    if seconds >= 1e-3:
        return f"{seconds * 1e3:.3g} ms"
    return f"{seconds * 1e6:.3g} µs"


def rate_text(program, seconds):
    if program.bytes:
        return f"{program.bytes / seconds / 1e6:,.0f} MB/s"
    return f"{program.ops / seconds:,.0f} {program.unit}/s"


def thread_runs(cases):
    """The cases that belong to a scaling table: PREFIX-threads-N, where PREFIX-threads-1 exists."""
    names = set()
    for name in cases:
        found = re.fullmatch(r"(.*)-threads-(\d+)", name)
        if found and f"{found.group(1)}-threads-1" in cases:
            names.add(name)
    return names


def table(cases):
    rows = ["| case | program | median | min–max | rate | time ÷ Corvelin's | peak MiB |",
            "| --- | --- | ---: | ---: | ---: | ---: | ---: |"]
    in_scaling = thread_runs(cases)
    for name, programs in cases.items():
        if name in in_scaling:
            continue
        ours = statistics.median(programs[0].times)
        for index, program in enumerate(programs):
            median = statistics.median(program.times)
            unit = f" per {program.unit}" if program.ops else ""
            spread = f"{time_text(per_op(program, min(program.times)))}–" \
                     f"{time_text(per_op(program, max(program.times)))}"
            ratio = "" if index == 0 else f"{median / ours:.2f}"
            peak = statistics.median(program.peaks) / 1024
            rows.append(f"| {name if index == 0 else ''} | {program.label} | "
                        f"{time_text(per_op(program, median))}{unit} | {spread} | "
                        f"{rate_text(program, median)} | {ratio} | {peak:.1f} |")
    return "\n".join(rows)


def scaling(cases):
    groups = {}
    in_scaling = thread_runs(cases)
    for name, programs in cases.items():
        found = re.fullmatch(r"(.*)-threads-(\d+)", name)
        if name in in_scaling:
            program = programs[0]
            groups.setdefault(found.group(1), []).append(
                (int(found.group(2)), program.ops / statistics.median(program.times),
                 program.unit, statistics.median(program.peaks) / 1024))
    out = []
    for prefix, points in groups.items():
        points.sort()
        one = points[0][1]
        out.append(f"\n{prefix}: aggregate rate by threads\n")
        out.append(f"| threads | {points[0][2]}/s | × one thread | ÷ (threads × one thread) | "
                   f"peak MiB |")
        out.append("| ---: | ---: | ---: | ---: | ---: |")
        for threads, rate, _, peak in points:
            out.append(f"| {threads} | {rate:,.0f} | {rate / one:.2f} | "
                       f"{rate / (threads * one):.2f} | {peak:.1f} |")
    return "\n".join(out)


def print_tables(cases):
    print(table(cases))
    print(scaling(cases))


def load(path):
    with open(path) as f:
        saved = json.load(f)
    cases = {}
    for name, entries in saved.items():
        for entry in entries:
            measure = f"bytes:{entry['bytes']}" if entry["bytes"] else f"{entry['ops']}:msg"
            program = Program(name, measure, entry["label"], entry["command"], 0)
            program.unit = entry.get("unit", program.unit)
            program.times, program.peaks = entry["seconds"], entry["peak_kib"]
            cases.setdefault(name, []).append(program)
    return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cases")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--only", default="")
    parser.add_argument("--json")
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--launcher", help="the measure program (peers/measure.c)")
    parser.add_argument("--from-json", help="print the tables of an earlier run's samples")
    args = parser.parse_args()
    if args.from_json:
        print_tables(load(args.from_json))
        return
    if not args.launcher:
        parser.error("--launcher is needed to run cases")
    cases = {name: programs for name, programs in read_cases(args.cases).items()
             if re.search(args.only, name)}
    for name, programs in cases.items():
        print(f"running {name}: {', '.join(p.label for p in programs)}", file=sys.stderr)
        run_case(programs, args.rounds, args.timeout, args.launcher)
    print_tables(cases)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({name: [{"label": p.label, "command": p.command, "seconds": p.times,
                               "peak_kib": p.peaks, "ops": p.ops, "unit": p.unit,
                               "bytes": p.bytes}
                              for p in programs] for name, programs in cases.items()}, f,
                      indent=1)


main()
