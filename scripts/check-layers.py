#!/usr/bin/env python3
"""Fails when a part of the platform layer includes one above it in README's order,
or when its units include each other in a circle.

A unit is a header with its source (Form.h, Form.cpp) and its Qt side
(ControlsImpl.h): a call from one unit to another needs the other's header, so a
circle of calls shows as a circle of includes. A part is a folder of src/; a
unit belongs to the part that holds its source (a header of include/ alone, to
include/, which comes after every part). README's developer section lists the
parts from the top down, each using only those after it. An include names a file
of the layer by its name alone (its folders are include folders); other includes
are not the layer's.
Usage: check-layers.py [platform folder] [README]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
# An entry of README's list of parts: "  - `window/`: the form, ...".
PART_ENTRY = re.compile(r"^\s+- `([\w-]+)/`:", re.MULTILINE)


def unit_of(path):
    stem = path.stem
    return stem[: -len("Impl")] if stem.endswith("Impl") and stem != "Impl" else stem


def graph(root, group):
    """Who includes whom, as group(path) names them, with a file that does it."""
    files = [p for p in root.rglob("*") if p.suffix in (".h", ".cpp")]
    by_name = {p.name: p for p in files}
    edges = {}
    for path in files:
        node = group(path)
        edges.setdefault(node, {})
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            target = by_name.get(pathlib.PurePath(name).name)
            if target is not None and group(target) != node:
                edges[node].setdefault(group(target), path.relative_to(root))
    return edges


def part_of(root):
    """The part of each unit: the folder that holds its source."""
    parts = {}
    for path in root.rglob("*"):
        if path.suffix in (".h", ".cpp") and (path.suffix == ".cpp" or unit_of(path) not in parts):
            parts[unit_of(path)] = path.parent.relative_to(root).as_posix()
    return lambda path: parts[unit_of(path)]


def order_of(readme):
    """README's parts from the top down, each a folder of src/, and include/ last."""
    section = readme.read_text(encoding="utf-8").partition("\n## For developers")[2]
    section = section.partition("\n## ")[0]
    return [f"src/{name}" for name in PART_ENTRY.findall(section)] + ["include"]


def arrows_up(edges, order):
    """Each include of a part above the including one in the order."""
    rank = {part: place for place, part in enumerate(order)}
    return [
        (node, other, where)
        for node, others in sorted(edges.items())
        for other, where in sorted(others.items())
        if rank[other] < rank[node]
    ]


def circles(edges):
    """The strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for other in edges.get(unit, {}):
            if other not in index:
                visit(other)
                low[unit] = min(low[unit], low[other])
            elif other in on_stack:
                low[unit] = min(low[unit], index[other])
        if low[unit] == index[unit]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == unit:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for unit in sorted(edges):
        if unit not in index:
            visit(unit)
    return found


def report(root, what, edges):
    found = circles(edges)
    for component in found:
        print(f"{root}: these {what} include each other in a circle: {', '.join(component)}")
        for node in component:
            for other, where in sorted(edges[node].items()):
                if other in component:
                    print(f"  {node} -> {other} ({where})")
    return not found


def report_order(root, readme, edges, order):
    unlisted = sorted(set(edges) - set(order))
    for part in unlisted:
        print(f"{root}: {part} is not in the list of parts in {readme}")
    if unlisted:
        return False
    found = arrows_up(edges, order)
    for node, other, where in found:
        print(f"{root}: {node} includes {other}, above it in {readme}'s order ({where})")
    return not found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "platform")
    readme = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else root.parent / "README.md"
    order = order_of(readme)
    units = graph(root, unit_of)
    parts = graph(root, part_of(root))
    # Both, so that a circle of units shows even where it also closes one of parts.
    units_ok = report(root, "units", units)
    parts_ok = report(root, "parts", parts)
    order_ok = report_order(root, readme, parts, order)
    if not (units_ok and parts_ok and order_ok):
        return 1
    print(f"{root}: {len(units)} units in {len(parts)} parts, each including only those "
          f"after it in {readme}'s order, no circle of includes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
