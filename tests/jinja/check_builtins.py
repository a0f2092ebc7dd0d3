#!/usr/bin/python3
"""Fails when a built-in of the reference's Jinja has no case in the table.

Lists the filters, tests and globals from python3-jinja2 itself
(jinja2.filters.FILTERS, jinja2.tests.TESTS, jinja2.defaults.DEFAULT_NAMESPACE)
together with the tags and macro features the engine implements, and looks
for each in the templates of the case table (tests/jinja/cases.json) that
the reference renders without an error, so that every built-in is checked
on at least one real result, not only on a failure.

Usage: check_builtins.py CASES.json
"""
import json
import sys

import jinja2
import jinja2.defaults
import jinja2.filters
import jinja2.tests
from jinja2 import nodes

TAGS = {
    "tag macro": nodes.Macro,
    "tag call": nodes.CallBlock,
    "tag filter": nodes.FilterBlock,
    "tag set block": nodes.AssignBlock,
}
# Filters and tests that take the name of another as their argument.
BY_NAME = {"map": ("filter", 0), "select": ("test", 0), "reject": ("test", 0),
           "selectattr": ("test", 1), "rejectattr": ("test", 1)}


def used(tree):
    found = set()
    for node in tree.find_all(nodes.Node):
        if isinstance(node, nodes.Filter):
            found.add("filter " + node.name)
            kind_pos = BY_NAME.get(node.name)
            if kind_pos and len(node.args) > kind_pos[1] and isinstance(node.args[kind_pos[1]], nodes.Const):
                found.add(f"{kind_pos[0]} {node.args[kind_pos[1]].value}")
        elif isinstance(node, nodes.Test):
            found.add("test " + node.name)
        elif isinstance(node, nodes.Name) and node.ctx == "load":
            found.add("global " + node.name)
            if node.name in ("caller", "varargs", "kwargs"):
                found.add("macro " + node.name)
        for tag, cls in TAGS.items():
            if isinstance(node, cls):
                found.add(tag)
                if getattr(node, "defaults", None):
                    found.add("macro defaults")
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    table = json.load(open(sys.argv[1], encoding="utf-8"))
    env = jinja2.Environment(trim_blocks=True, lstrip_blocks=True)
    wanted = {"filter " + n for n in jinja2.filters.FILTERS}
    wanted |= {"test " + n for n in jinja2.tests.TESTS}
    wanted |= {"global " + n for n in jinja2.defaults.DEFAULT_NAMESPACE}
    wanted |= set(TAGS) | {"macro defaults", "macro caller", "macro varargs", "macro kwargs"}
    covered = set()
    for case in table["cases"]:
        source = case["template"]
        try:
            tree = env.parse(source)
            env.from_string(source).render(**case.get("context", table["context"]))
        except Exception:
            continue
        covered |= used(tree)
    missing = sorted(wanted - covered)
    if missing:
        print(f"jinja2 {jinja2.__version__}: no case renders these built-ins:", file=sys.stderr)
        for name in missing:
            print("  " + name, file=sys.stderr)
        sys.exit(1)
    print(f"jinja2 {jinja2.__version__}: all {len(wanted)} built-ins have a case that renders")


if __name__ == "__main__":
    main()
