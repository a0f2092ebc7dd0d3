#!/usr/bin/python3
"""A plain reading of catalog documents, for comparison with the launcher's reader.

Reads every *.json file of the folder given, in name order, and prints one JSON line per file:
{"file": name, "document": false} for a document that is lost as a whole, else
{"file": name, "document": true, "members": [...]} with each member's name and, when its entry is
kept, the entry's fields. Nothing here shares code with the launcher; it follows the same rules,
written the simplest way.
"""
import datetime
import json
import os
import sys

DOCUMENT_DEPTH = 1024
ENTRY_DEPTH = 64
NOW = datetime.datetime(2026, 12, 15, tzinfo=datetime.timezone.utc)
LIST_KEYS = ["arch", "dependencies.mandatory", "dependencies.recommended", "categories", "conflicts",
             "capabilities"]


class Bad(Exception):
    pass


def fix(text):
    """Lone surrogates become U+FFFD."""
    return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


class Obj(dict):
    """An object, knowing how deep its text nests: members a later duplicate replaced count too."""
    deep = 1


def depth(value):
    if isinstance(value, Obj):
        return value.deep
    if isinstance(value, list):
        return 1 + max((depth(x) for x in value), default=0)
    return 0


def pairs(items):
    out = Obj()
    for key, value in items:
        out[fix(key)] = value
    out.deep = 1 + max((depth(v) for _, v in items), default=0)
    return out


def no_constant(name):
    raise ValueError("not JSON: " + name)


def optional(e, key, kind):
    v = e.get(key)
    if v is not None and not (isinstance(v, kind) and not (kind is int and isinstance(v, bool))):
        raise Bad(key)
    return fix(v) if isinstance(v, str) else v


def required(e, key, kind):
    if e.get(key) is None:
        raise Bad(key)
    return optional(e, key, kind)


def texts(e, key, need=True):
    v = e.get(key)
    if v is None and not need:
        return []
    if not isinstance(v, list) or not all(isinstance(x, str) for x in v):
        raise Bad(key)
    return [fix(x) for x in v]


def msecs(text):
    t = text[:-1] + "+00:00" if text.endswith("Z") else text
    try:
        d = datetime.datetime.fromisoformat(t)
    except ValueError:
        raise Bad("created_at")
    if d.tzinfo is None:
        raise Bad("created_at")
    return d


def section(item):
    if not isinstance(item, dict):
        raise Bad("section")
    sub = optional(item, "subsection", str)
    name = required(item, "name", str)
    required(item, "icon", str)
    if sub is not None:
        required(item, "subicon", str)
    return [name, sub if sub is not None else ""]


def arch(data):
    if not isinstance(data, dict):
        raise Bad("arch")
    size = data.get("size")
    if not isinstance(size, int) or isinstance(size, bool) or not -2**63 <= size < 2**63:
        raise Bad("size")
    terms = data.get("additionalterms")
    if not isinstance(terms, dict) or not all(isinstance(v, str) for v in terms.values()):
        raise Bad("additionalterms")
    return {"public": optional(data, "public", bool), "size": size, "versions": texts(data, "versions"),
            "terms": [[k, fix(v)] for k, v in terms.items()], "sources": optional(data, "sources", str)}


def entry(name, e):
    if not isinstance(e, dict) or depth(e) + 1 > ENTRY_DEPTH:
        raise Bad("entry")
    optional(e, "doesExist", bool)
    description = required(e, "description", str).replace("<ip>", "{{ ip }}").replace("\\\\n", "\n")
    out = {"name": name, "isRunning": optional(e, "isRunning", bool)}
    for key in LIST_KEYS:
        out[key] = texts(e, key)
    out.update({"summary": optional(e, "summary", str), "description": description,
                "video": optional(e, "video", str), "picture": optional(e, "picture", str),
                "license": optional(e, "license", str), "supersededby": texts(e, "supersededby", False)})
    sections = e.get("section")
    if sections is None:
        out["section"] = [["Misc", ""]]
    elif isinstance(sections, list):
        out["section"] = [section(s) for s in sections]
    else:
        raise Bad("section")
    archs = e.get("arch.specific")
    if archs is not None and not isinstance(archs, dict):
        raise Bad("arch.specific")
    out["archSpecific"] = [[k, arch(v)] for k, v in (archs or {}).items()]
    created = optional(e, "created_at", str)
    out["isNew"] = False
    if created is not None:
        seconds = (NOW - msecs(created)).total_seconds()
        days = int(seconds / 86400)  # toward zero
        if days < 90:
            out["isNew"] = True
            out["categories"].append("new releases")
            out["section"].append(["New Releases", ""])
    return out


def read(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        doc = json.loads(raw.decode("utf-8"), object_pairs_hook=pairs, parse_constant=no_constant)
    except (ValueError, RecursionError):
        return None
    if not isinstance(doc, dict) or depth(doc) > DOCUMENT_DEPTH:
        return None
    members = []
    for name, value in doc.items():
        try:
            members.append({"name": name, "ok": True, "entry": entry(name, value)})
        except Bad:
            members.append({"name": name, "ok": False})
    return members


def main():
    sys.setrecursionlimit(20000)
    folder = sys.argv[1]
    for name in sorted(os.listdir(folder)):
        if name.endswith(".json"):
            members = read(os.path.join(folder, name))
            line = {"file": name, "document": members is not None}
            if members is not None:
                line["members"] = members
            print(json.dumps(line, ensure_ascii=False))


if __name__ == "__main__":
    main()
