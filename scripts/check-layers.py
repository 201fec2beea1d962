#!/usr/bin/env python3
"""Fails when the platform layer's units include each other in a circle.

A unit is a header with its source (Form.h, Form.cpp) and its Qt side (FormImpl.h):
a call from one unit to another needs the other's header, so a circle of calls
shows as a circle of includes. An include names a file of the layer by its name
alone (its folders are include folders); other includes are not the layer's.
Usage: check-layers.py [platform folder]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def unit_of(path):
    stem = path.stem
    return stem[: -len("Impl")] if stem.endswith("Impl") and stem != "Impl" else stem


def graph(root):
    files = [p for p in root.rglob("*") if p.suffix in (".h", ".cpp")]
    by_name = {p.name: p for p in files}
    edges = {}
    for path in files:
        unit = unit_of(path)
        edges.setdefault(unit, {})
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            target = by_name.get(pathlib.PurePath(name).name)
            if target is not None and unit_of(target) != unit:
                edges[unit].setdefault(unit_of(target), path.relative_to(root))
    return edges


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


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "platform")
    edges = graph(root)
    found = circles(edges)
    for component in found:
        print(f"{root}: these units include each other in a circle: {', '.join(component)}")
        for unit in component:
            for other, where in sorted(edges[unit].items()):
                if other in component:
                    print(f"  {unit} -> {other} ({where})")
    if found:
        return 1
    print(f"{root}: {len(edges)} units, no circle of includes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
