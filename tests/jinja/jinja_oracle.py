#!/usr/bin/python3
"""Reference renderer for the template tests.

Reads a JSON array of cases ({"template": text, "context": object}) from the
file named on the command line, or from standard input, renders each with
jinja2 (trim_blocks and lstrip_blocks on, default Undefined) and prints a JSON
array of results in the same order:
  {"ok": bool, "text": text, "syntax": bool, "error": text, "line": int or null}
"syntax" marks a TemplateSyntaxError (the template does not parse or compile);
other failures, also those raised by Python while compiling, leave it false.
"line" is the template line of the failure where jinja2 reports one.
"""
import json
import sys
import traceback

import jinja2


def failure_line(exc):
    line = None
    for frame, lineno in traceback.walk_tb(exc.__traceback__):
        if frame.f_code.co_filename == "<template>":
            line = lineno
    return line


def render(env, case):
    try:
        template = env.from_string(case["template"])
    except jinja2.TemplateSyntaxError as e:
        return {"ok": False, "text": "", "syntax": True, "error": e.message, "line": e.lineno}
    except Exception as e:  # e.g. RecursionError while compiling
        return {"ok": False, "text": "", "syntax": False, "error": f"{type(e).__name__}: {e}", "line": None}
    try:
        text = template.render(**case.get("context", {}))
    except Exception as e:
        return {"ok": False, "text": "", "syntax": False, "error": f"{type(e).__name__}: {e}",
                "line": failure_line(e)}
    return {"ok": True, "text": text, "syntax": False, "error": "", "line": None}


def main():
    source = open(sys.argv[1], encoding="utf-8") if len(sys.argv) > 1 else sys.stdin
    cases = json.load(source)
    env = jinja2.Environment(trim_blocks=True, lstrip_blocks=True)
    json.dump([render(env, c) for c in cases], sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
