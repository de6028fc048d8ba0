#!/usr/bin/env python3
"""Runs the benchmark program and prints, as a Markdown table, the time of
each of our operations and its ratio to every peer measured on the same
input (ours / peer: below 1 means ours is faster), and beside the times the
instructions per call, which callgrind counts exactly where the times of a
shared machine move from run to run.

    python3 bench/ratios.py build/bench/bin/corvanelumedra_bench
    python3 bench/ratios.py --json results.json      # a saved run, times only

Benchmarks are named <operation>/<implementation>/<bytes>; "ours" is ours.
The median of the repetitions counts (CPU time per call). The instructions
of an operation are those of the program's --count mode (one call, then
--calls counted calls, all inside corvanelumedra_counted_calls) under
valgrind --tool=callgrind, divided by the calls. --corvane runs the exports
of another build of Corvane (another commit's, say) in both.
"""

import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def run(binary, min_time, repetitions, benchmark_filter, corvane):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "results.json")
        command = [binary, f"--benchmark_min_time={min_time}", f"--benchmark_repetitions={repetitions}",
                   f"--benchmark_out={out}", "--benchmark_out_format=json"]
        if corvane:
            command.append(f"--corvane={corvane}")
        if repetitions > 1:
            # Repetitions in random order, so that a slow spell of the
            # machine does not fall on one implementation only.
            command += ["--benchmark_report_aggregates_only=true", "--benchmark_enable_random_interleaving=true"]
        if benchmark_filter:
            command.append(f"--benchmark_filter={benchmark_filter}")
        completed = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if completed.returncode != 0:
            sys.stderr.write(completed.stderr)
            raise SystemExit(f"{binary} failed with exit code {completed.returncode}")
        with open(out, encoding="utf-8") as f:
            return json.load(f)


def instructions(binary, name, calls, corvane):
    """Instructions per call of the operation name, counted by callgrind."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        command = ["valgrind", "--tool=callgrind", "--toggle-collect=corvanelumedra_counted_calls",
                   f"--callgrind-out-file={out}", binary, f"--count={name}", f"--calls={calls}"]
        if corvane:
            command.append(f"--corvane={corvane}")
        completed = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if completed.returncode != 0:
            sys.stderr.write(completed.stderr)
            raise SystemExit(f"callgrind on {name} failed with exit code {completed.returncode}")
        with open(out, encoding="utf-8") as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    return int(line.split()[1]) / calls
    raise SystemExit(f"callgrind on {name}: no total in its output")


def times(results):
    """(operation, bytes) -> {implementation: ns per call}; and the errors."""
    table, errors = collections.defaultdict(dict), []
    for b in results["benchmarks"]:
        if b.get("error_occurred"):
            errors.append(f"{b['name']}: {b.get('error_message', 'error')}")
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"])
        operation, implementation, size = name.split("/")
        table[(operation, int(size))][implementation] = b["cpu_time"] * UNIT_NS[b["time_unit"]]
    return table, errors


def ratio(ours, theirs):
    return ours / theirs if theirs > 0 else float("inf")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary", nargs="?", help="the benchmark program (corvanelumedra_bench)")
    parser.add_argument("--json", help="read this saved JSON output instead of running the program")
    parser.add_argument("--min-time", type=float, default=0.2, help="seconds per benchmark and repetition")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--filter", default="", help="regular expression of benchmark names")
    parser.add_argument("--calls", type=int, default=1000, help="calls that callgrind counts per operation")
    parser.add_argument("--no-instructions", action="store_true", help="times only, without callgrind")
    parser.add_argument("--corvane", help="the Corvane library whose exports are measured (default: the build's)")
    args = parser.parse_args()
    if not args.binary and not args.json:
        parser.error("give the benchmark program or --json")

    if args.json:
        with open(args.json, encoding="utf-8") as f:
            results = json.load(f)
    else:
        results = run(args.binary, args.min_time, args.repetitions, args.filter, args.corvane)
    table, errors = times(results)
    counts = {}
    if args.binary and not args.no_instructions:
        for (operation, size), implementations in table.items():
            for implementation in implementations:
                name = f"{operation}/{implementation}/{size}"
                counts[name] = instructions(args.binary, name, args.calls, args.corvane)

    context = results.get("context", {})
    print(f"Run {context.get('date', '?')} on {context.get('host_name', '?')}, {context.get('num_cpus', '?')} CPUs "
          f"at {context.get('mhz_per_cpu', '?')} MHz; median of {args.repetitions if not args.json else '?'} "
          f"repetitions, CPU time per call.")
    print()
    if counts:
        print("| Operation | Bytes | ours (ns) | Peer | peer (ns) | ours / peer | ours (instr.) | peer (instr.) "
              "| ours / peer (instr.) |")
        print("|---|---:|---:|---|---:|---:|---:|---:|---:|")
    else:
        print("| Operation | Bytes | ours (ns) | Peer | peer (ns) | ours / peer |")
        print("|---|---:|---:|---|---:|---:|")
    problems = list(errors)
    for (operation, size), implementations in sorted(table.items(), key=lambda item: item[0]):
        ours = implementations.get("ours")
        peers = sorted(p for p in implementations if p != "ours")
        if ours is None or not peers:
            problems.append(f"{operation}/{size}: needs ours and at least one peer, has {sorted(implementations)}")
            continue
        for peer in peers:
            theirs = implementations[peer]
            row = f"| {operation} | {size} | {ours:.1f} | {peer} | {theirs:.1f} | {ratio(ours, theirs):.2f} |"
            if counts:
                mine, peers_count = counts[f"{operation}/ours/{size}"], counts[f"{operation}/{peer}/{size}"]
                row += f" {mine:,.0f} | {peers_count:,.0f} | {ratio(mine, peers_count):.2f} |"
            print(row)
    for p in problems:
        print(f"error: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
