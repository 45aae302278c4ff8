#!/usr/bin/env python3
"""Checks that every folder of src/ includes only itself and the folders
below it, in the order of the layers written down in docs/architecture.md.

    tools/check_layers.py [source root]

Prints each offending include as file:line and exits with 1; prints nothing
and exits with 0 when every include points down.
"""
import pathlib
import re
import sys

# From the bottom up. Folders on one line share a rank and may not include
# each other: the window toolkits stand side by side over the window models.
LAYERS = [
    ["common"],      # text, money, dates, paths, files, the screen's interface
    ["settings"],    # settings files, run context, start-up, look
    ["tables"],      # xBase tables and indexes, catalogue, payroll library
    ["reports"],     # report engine, printed forms, PDF
    ["lookups"],     # card and questionnaire look-ups
    ["dialog"],      # the conditions dialog's model
    ["exchange"],    # the exchange file
    ["prepare"],     # one preparation run
    ["main"],        # the entry: command line, modules of a run, unattended screen
    ["ui/model"],    # toolkit-free window models
    ["ui/qt", "ui/win32"],  # the window toolkits
    ["program"],     # the executable's main
]

RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(relative: str):
    """The layer folder a path under src/ belongs to (the longest match)."""
    best = None
    for folder in RANK:
        if relative == folder or relative.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check(source_root: pathlib.Path):
    problems = []
    for path in sorted(source_root.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(source_root).as_posix()
        own = layer_of(relative)
        if own is None:
            problems.append(f"src/{relative}: folder not in the layer order (tools/check_layers.py)")
            continue
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            if (path.parent / included).is_file() and "/" not in included:
                continue  # a file beside this one
            target = layer_of(included)
            where = f"src/{relative}:{number}: #include \"{included}\""
            if target is None:
                problems.append(f"{where}: not a file of a known layer")
            elif target != own and RANK[target] >= RANK[own]:
                problems.append(f"{where}: {own} may not include {target}, which is not below it")
    return problems


def main():
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check(root / "src")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"{len(problems)} include(s) break the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
