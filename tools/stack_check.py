#!/usr/bin/env python3
"""Worst-case stack depth of each export, from GCC's own reports.

GCC, with -fstack-usage -fcallgraph-info=su, writes beside every object file
x.o a file x.su (one line per function: frame size in bytes and whether it is
static, dynamic or dynamic,bounded) and a file x.ci (the call graph of that
translation unit, after inlining, with the same frame sizes). This script
merges the call graphs of the given objects, checks that the frame sizes in
both reports agree, and walks every call path of each export.

It fails when
  - an export's deepest path needs more than --limit bytes,
  - a function on a path has a frame that is not static (alloca, variable
    length arrays) or no reported frame size at all,
  - a path holds an indirect call, recursion, or a call to a function that is
    neither ours nor a C library function known here.

Calls into the C library count as leaves that use no stack: their own frames
are the C library's and are not measured; the output lists them per export.
The frame sizes include the return address that the call pushes.
"""

import argparse
import collections
import os
import re
import sys

# C library functions that our modules may call (directly or as builtins that
# the compiler did not expand inline).
C_LIBRARY = {
    "memcpy", "memmove", "memset", "memcmp", "memchr",
    "strlen", "strnlen", "strcpy", "strncpy", "strcat", "strncat", "strcmp", "strncmp", "strchr", "strrchr", "strstr",
    "printf", "putchar", "puts", "fputs", "fputc", "putc", "fwrite", "fflush",
    "__ms_printf",  # MinGW's name for the C runtime's own printf
    "__iob_func",  # msvcrt.dll's table of streams (stdout), as 64-bit MinGW reaches it
    "__printf_chk", "__memcpy_chk", "__memmove_chk", "__memset_chk", "__strcpy_chk", "__strcat_chk",
}
INDIRECT = "__indirect_call"

QUOTED = r'"((?:[^"\\]|\\.)*)"'
NODE = re.compile(r'^node: \{ title: ' + QUOTED + r' label: ' + QUOTED)
EDGE = re.compile(r'^edge: \{ sourcename: ' + QUOTED + r' targetname: ' + QUOTED)
FRAME = re.compile(r'^(\d+) bytes \(([a-z,]+)\)$')


class Function:
    def __init__(self, title):
        self.title = title
        self.signature = title
        self.location = None
        self.size = None  # bytes, when the compiler reported a frame
        self.qualifier = None  # static, dynamic or dynamic,bounded
        self.defined = False
        self.callees = []


def report_name(path, suffix):
    root, ext = os.path.splitext(path)
    return (root if ext in (".o", ".obj") else path) + suffix


def read_su(path):
    """(location:signature) -> list of (bytes, qualifier)."""
    entries = collections.defaultdict(list)
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            key, size, qualifier = line.rsplit("\t", 2)
            entries[key].append((int(size), qualifier))
    return entries


def read_ci(path, functions, problems):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = NODE.match(line)
            if m:
                title, label = m.group(1), m.group(2)
                fn = functions.setdefault(title, Function(title))
                parts = label.split("\\n")
                if "shape : ellipse" in line:
                    # Declared here, defined elsewhere (or nowhere of ours).
                    if not fn.defined:
                        fn.signature = parts[0]
                    continue
                # An inline function may be emitted in several objects: the
                # largest frame counts.
                frame = FRAME.match(parts[2]) if len(parts) > 2 else None
                if fn.defined and fn.size is not None and (frame is None or int(frame.group(1)) <= fn.size):
                    continue
                fn.defined = True
                fn.signature = parts[0]
                fn.location = parts[1] if len(parts) > 1 else None
                if frame:
                    fn.size = int(frame.group(1))
                    fn.qualifier = frame.group(2)
                continue
            m = EDGE.match(line)
            if m:
                target = local_alias_target(m.group(2))
                functions.setdefault(m.group(1), Function(m.group(1))).callees.append(target)
                functions.setdefault(target, Function(target))


def local_alias_target(title):
    """In position-independent code GCC calls a global function of the same
    object through a local alias, titled file:name.localalias."""
    m = re.match(r"^.*:([^:]+)\.localalias$", title)
    return m.group(1) if m else title


def def_exports(path):
    names = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^\s+([A-Za-z_][A-Za-z0-9_]*)\s+@\d+", line)
            if m:
                names.append(m.group(1))
    return names


def display(fn):
    """The function's qualified name without return type and parameters;
    for a compiler-made clone (title file:symbol.part.0), the symbol."""
    m = re.match(r"^(?:.*[ *&])?([A-Za-z_][\w:~<>, ]*?)\(", fn.signature)
    return m.group(1) if m else fn.title.rsplit(":", 1)[-1]


class Walk:
    """Deepest path from each function, with its faults and C library calls."""

    def __init__(self, functions):
        self.functions = functions
        self.memo = {}

    def deepest(self, title, stack=()):
        if title in stack:
            cycle = " -> ".join(list(stack[stack.index(title):]) + [title])
            return 0, [title], {f"recursion: {cycle}"}, set()
        if title in self.memo:
            return self.memo[title]
        fn = self.functions[title]
        faults, libc = set(), set()
        if title == INDIRECT:
            result = (0, [title], {"indirect call: the callee and its stack are unknown"}, libc)
        elif not fn.defined:
            if title in C_LIBRARY:
                libc.add(title)
                result = (0, [title], faults, libc)
            else:
                result = (0, [title], {f"call to {title}, which is neither ours nor a known C library function"}, libc)
        else:
            if fn.size is None:
                faults.add(f"{title}: no stack usage reported")
            elif fn.qualifier != "static":
                faults.add(f"{title}: {fn.qualifier} stack usage ({fn.size} bytes reported)")
            best, best_path = 0, []
            for callee in fn.callees:
                depth, path, callee_faults, callee_libc = self.deepest(callee, stack + (title,))
                faults |= callee_faults
                libc |= callee_libc
                if depth > best or not best_path:
                    best, best_path = depth, path
            result = ((fn.size or 0) + best, [title] + best_path, faults, libc)
        if not any(f.startswith("recursion") for f in result[2]):
            self.memo[title] = result
        return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--objects", required=True, help="object files, separated by ';' or ','")
    parser.add_argument("--def", dest="def_files", action="append", default=[], help="module-definition file")
    parser.add_argument("--exports", default="", help="more export names, separated by ','")
    parser.add_argument("--limit", type=int, default=2048, help="bytes an export may need at most")
    args = parser.parse_args()

    objects = [o for o in re.split(r"[;,]", args.objects) if o]
    exports = [e for d in args.def_files for e in def_exports(d)] + [e for e in args.exports.split(",") if e]
    if not objects or not exports:
        print("stack check: no objects or no exports given")
        return 2

    functions, problems = {}, []
    su = collections.defaultdict(list)
    for obj in objects:
        ci_path, su_path = report_name(obj, ".ci"), report_name(obj, ".su")
        for path in (ci_path, su_path):
            if not os.path.exists(path):
                problems.append(f"{path}: missing (build with GCC, -fstack-usage -fcallgraph-info=su)")
        if os.path.exists(ci_path):
            read_ci(ci_path, functions, problems)
        if os.path.exists(su_path):
            for key, values in read_su(su_path).items():
                su[key].extend(values)

    # The two reports must agree on every frame.
    for fn in functions.values():
        if not fn.defined or fn.size is None:
            continue
        key = f"{fn.location}:{fn.signature}"
        if (fn.size, fn.qualifier) not in su.get(key, []):
            problems.append(f"{fn.title}: call graph says {fn.size} bytes ({fn.qualifier}), .su says {su.get(key)}")

    walk = Walk(functions)
    failed = bool(problems)
    for p in problems:
        print(f"FAIL {p}")
    for name in exports:
        if name not in functions or not functions[name].defined:
            print(f"FAIL {name}: not defined in the given objects")
            failed = True
            continue
        depth, path, faults, libc = walk.deepest(name)
        over = depth > args.limit
        status = "FAIL" if faults or over else "ok  "
        failed |= bool(faults) or over
        chain = " -> ".join(f"{display(functions[t])}({functions[t].size})" if functions[t].defined else t for t in path)
        print(f"{status} {name}: {depth} bytes of {args.limit}; deepest path: {chain}")
        if libc:
            print(f"       C library calls, counted as leaves (their own stack not measured): {', '.join(sorted(libc))}")
        for fault in sorted(faults):
            print(f"       {fault}")
        if over:
            print(f"       needs {depth - args.limit} bytes more than the limit")
    print("stack check:", "FAILED" if failed else "passed", f"({len(exports)} exports, limit {args.limit} bytes)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
