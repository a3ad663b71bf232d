#!/usr/bin/env python3
"""Checks that the source folders keep their order.

Each folder of src/ sits on a layer. A file may include headers from its own layer and the
layers below it, never from above; the folders never include each other in a circle; and
nothing on the widget-free layers (the core, imaging, the Flickr client and every
subsystem's engine/ folder) includes a Qt Widgets header or one of our widget headers.

Usage: check-layers.py [SOURCE_ROOT] [--graph]. Exit status 1 lists every broken rule.
"""

import os
import re
import sys

# Bottom to top. A folder not named here is a fault of its own: new folders take a layer.
LAYERS = [
    ("core", ["src/core"]),
    ("imaging and Flickr client", ["src/imaging", "src/flickr"]),
    ("engines", ["src/accounts/engine", "src/controls/engine", "src/importedit/engine",
                 "src/saveupload/engine", "src/watermark/engine"]),
    ("controls", ["src/controls"]),
    ("pages", ["src/accounts", "src/help", "src/importedit", "src/saveupload", "src/watermark"]),
    ("window", ["src/window"]),
    ("main", ["src/main.cpp", "src/batchcli"]),
]
WIDGET_FREE = 2  # layers 0..2 build into the library without widgets

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def folder_of(path):
    """src/x/engine/f.h -> src/x/engine; src/x/f.h -> src/x; src/main.cpp -> src/main.cpp."""
    parts = path.split("/")
    if len(parts) == 2:
        return path
    if len(parts) >= 4 and parts[2] == "engine":
        return "/".join(parts[:3])
    return "/".join(parts[:2])


def widget_headers():
    names = set()
    for base in ("/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/qt6/QtWidgets"):
        if os.path.isdir(base):
            names.update(os.listdir(base))
    return names


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    os.chdir(root)
    rank = {folder: i for i, (_, folders) in enumerate(LAYERS) for folder in folders}
    widgets = widget_headers()
    problems = []
    edges = {}

    sources = []
    for dirpath, _, files in os.walk("src"):
        for name in files:
            if name.endswith((".h", ".cpp")):
                sources.append(os.path.join(dirpath, name).replace(os.sep, "/"))
    sources.sort()

    for path in sources:
        here = folder_of(path)
        if here not in rank:
            problems.append(f"{path}: folder {here} has no layer")
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for kind, target in INCLUDE.findall(text):
            if kind == "<":
                name = target.split("/")[-1]
                if rank[here] <= WIDGET_FREE and (target.startswith("QtWidgets") or name in widgets):
                    problems.append(f"{path}: includes the widget header <{target}>")
                continue
            if "/" not in target:
                continue  # a header beside the file
            there_path = "src/" + target
            if not os.path.exists(there_path):
                continue  # a header of another tree (tests, the peer)
            there = folder_of(there_path)
            if there == here:
                continue
            edges.setdefault(here, set()).add(there)
            if rank.get(there, 99) > rank[here]:
                problems.append(f"{path}: includes {target}, a layer above ({there})")

    # Circles between folders, whatever their layers.
    state = {}

    def visit(node, trail):
        state[node] = 1
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                circle = trail[trail.index(nxt):] + [nxt] if nxt in trail else [node, nxt]
                problems.append("folders in a circle: " + " -> ".join(circle))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node, [node])

    if "--graph" in sys.argv:
        for node in sorted(edges, key=lambda n: (-rank.get(n, 0), n)):
            print(f"{node} -> {', '.join(sorted(edges[node]))}")
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} broken layer rule(s)")
        return 1
    print(f"layers kept: {len(sources)} files, {sum(len(v) for v in edges.values())} folder arrows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
