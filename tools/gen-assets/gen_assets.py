#!/usr/bin/python3
"""Regenerates the launcher's shipped assets (data.json, bundle.json, logo.png,
card.png) and checks them; with --count it writes a large synthetic catalog
for benchmarks and tests instead.

Run with Debian's interpreter: /usr/bin/python3 tools/gen-assets/gen_assets.py
"""
import argparse
import base64
import datetime as dt
import glob
import gzip
import json
import os
import random
import re
import sys

import jinja2

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, HERE)

import pictures  # noqa: E402
from bundles import BUNDLES  # noqa: E402
from catalog import ENTRIES, MISSING_RECOMMENDATION, TERMS, TERMS_BASE  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
ASSETS = os.path.join(REPO, "assets")
REFERENCE_DAY = dt.datetime(2026, 12, 15, tzinfo=dt.timezone.utc)
NEW_DAYS = 90
MAX_DATA_BYTES = 1024 * 1024
ICON_SUFFIXES = ("_outlined", "_rounded", "_sharp")
# Icons the launcher itself uses for defaults; they must exist too.
BUILTIN_ICONS = ("miscellaneous_services", "question_answer", "new_releases", "alt_route",
                 "question_mark", "close")
LIST_KEYS = ("arch", "dependencies.mandatory", "dependencies.recommended", "categories",
             "conflicts", "capabilities")


# --- building ---------------------------------------------------------------------

def encode_picture(png):
    # mtime=0 keeps the gzip header, and so the file, identical between runs
    return base64.b64encode(gzip.compress(png, compresslevel=9, mtime=0)).decode("ascii")


def build_entry(e, picture_cache=None):
    out = {}
    if "name" in e["extra"]:
        out["name"] = e["extra"]["name"]
    out["summary"] = e["summary"]
    out["description"] = e["description"]
    out["arch"] = list(e["archs"].keys())
    out["arch.specific"] = e["archs"]
    out["categories"] = e["categories"]
    if e["section"] is not None:
        out["section"] = e["section"]
    if e["license"] is not None:
        out["license"] = e["license"]
    out["dependencies.mandatory"] = e["mandatory"]
    out["dependencies.recommended"] = e["recommended"]
    out["conflicts"] = e["conflicts"]
    out["capabilities"] = e["capabilities"]
    if e["supersededby"] is not None:
        out["supersededby"] = e["supersededby"]
    if e["created_at"] is not None:
        out["created_at"] = e["created_at"]
    for key in ("isRunning", "doesExist"):
        if key in e["extra"]:
            out[key] = e["extra"][key]
    if e["video"] is not None:
        out["video"] = e["video"]
    art = e["art"]
    if art == "":
        out["picture"] = ""
    elif art is not None:
        key = (e["name"],) + tuple(art)
        if picture_cache is not None and key in picture_cache:
            out["picture"] = picture_cache[key]
        else:
            out["picture"] = encode_picture(pictures.tile(e["name"], *art))
            if picture_cache is not None:
                picture_cache[key] = out["picture"]
    return out


def build_catalog():
    return {e["name"]: build_entry(e) for e in ENTRIES}


# --- checking ---------------------------------------------------------------------

class Problems:
    def __init__(self):
        self.items = []

    def add(self, where, text):
        self.items.append(f"{where}: {text}")

    def __bool__(self):
        return bool(self.items)


def find_icon_names():
    """Names listed by the material-icons npm package, or None when it is not installed."""
    cache = os.environ.get("ORVALE_CACHE", os.path.expanduser("~/.cache/orvale-launcher"))
    candidates = []
    pointer = os.path.join(cache, "material-icons.path")
    if os.path.exists(pointer):
        with open(pointer, encoding="utf-8") as f:
            candidates.append(os.path.join(f.read().strip(), "index.d.ts"))
    candidates += sorted(glob.glob(os.path.join(
        cache, "material-icons-*", "node_modules", "material-icons", "index.d.ts")))
    for path in candidates:
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                return set(re.findall(r'"([a-z0-9_]+)"', f.read())), path
    return None, None


def icon_known(name, names):
    base = name
    for suffix in ICON_SUFFIXES:
        if name.endswith(suffix):
            base = name[: -len(suffix)]
            break
    return base in names


def prepared_description(text):
    """The description as the launcher hands it to the template engine."""
    return text.replace("<ip>", "{{ ip }}").replace("\\\\n", "\n")


def render_contexts(catalog):
    names = list(catalog)
    return [
        {"installed": [], "web": False, "ip": "", "capabilities": []},
        {"installed": names, "web": False, "ip": "192.168.10.7",
         "capabilities": ["gpu", "npu", "camera", "serial", "can", "bluetooth", "display", "tun",
                          "gpio", "net-admin"]},
        {"installed": ["orvale-mqtt-bridge", "demo-conveyor-sim", "orvale-data-logger"],
         "web": True, "ip": "10.0.0.5", "capabilities": ["Camera ", "CAN"]},
    ]


def check_description(where, text, env, contexts, problems):
    try:
        template = env.from_string(prepared_description(text))
    except jinja2.TemplateError as exc:
        problems.add(where, f"description does not parse: {exc}")
        return
    shown_ip = False
    for ctx in contexts:
        try:
            rendered = template.render(**ctx)
        except jinja2.TemplateError as exc:
            problems.add(where, f"description does not render: {exc}")
            return
        if "{{" in rendered or "{%" in rendered or "<ip>" in rendered:
            problems.add(where, "rendered description still holds template text")
        shown_ip = shown_ip or bool(ctx["ip"] and ctx["ip"] in rendered)
    # an address placeholder that no device state ever fills points at a broken branch
    if "<ip>" in text and not shown_ip:
        problems.add(where, "device address never appears in the rendered description")


def is_text_list(value):
    return isinstance(value, list) and all(isinstance(v, str) for v in value)


def check_entry(name, entry, problems):
    where = f"data.json[{name}]"
    for key in ("name", "summary", "video", "picture", "license"):
        if key in entry and not isinstance(entry[key], str):
            problems.add(where, f"{key} must be a text")
    for key in ("isRunning", "doesExist"):
        if key in entry and not isinstance(entry[key], bool):
            problems.add(where, f"{key} must be a boolean")
    if not isinstance(entry.get("description"), str):
        problems.add(where, "description missing or not a text")
    for key in LIST_KEYS:
        if not is_text_list(entry.get(key)):
            problems.add(where, f"{key} missing or not a list of texts")
    if "supersededby" in entry and not is_text_list(entry["supersededby"]):
        problems.add(where, "supersededby must be a list of texts")
    for item in entry.get("section", []):
        if not isinstance(item.get("name"), str) or not isinstance(item.get("icon"), str):
            problems.add(where, "section item needs name and icon texts")
        if "subsection" in item and not isinstance(item.get("subicon"), str):
            problems.add(where, "section item with subsection needs a subicon")
    specific = entry.get("arch.specific", {})
    if not isinstance(specific, dict):
        problems.add(where, "arch.specific must be an object")
        specific = {}
    if list(specific) != entry.get("arch"):
        problems.add(where, "arch and the keys of arch.specific differ")
    for arch, data in specific.items():
        w = f"{where}[{arch}]"
        if "public" in data and not isinstance(data["public"], bool):
            problems.add(w, "public must be a boolean")
        if not isinstance(data.get("size"), int) or isinstance(data.get("size"), bool):
            problems.add(w, "size must be an integer")
        if not is_text_list(data.get("versions")) or not data.get("versions"):
            problems.add(w, "versions must be a non-empty list of texts")
        terms = data.get("additionalterms")
        if not isinstance(terms, dict):
            problems.add(w, "additionalterms must be an object")
        else:
            known = {TERMS_BASE + f for _, f in TERMS.values()}
            for title, url in terms.items():
                if url not in known:
                    problems.add(w, f"term {title!r} points at an unknown file {url}")
        if "sources" in data and not isinstance(data["sources"], str):
            problems.add(w, "sources must be a text")
    if "created_at" in entry:
        try:
            when = dt.datetime.fromisoformat(entry["created_at"].replace("Z", "+00:00"))
            if when.tzinfo is None:
                problems.add(where, "created_at lacks a time zone")
        except ValueError:
            problems.add(where, "created_at is not an ISO 8601 date-time")
    picture = entry.get("picture")
    if picture:
        try:
            png = gzip.decompress(base64.b64decode(picture, validate=True))
            if not png.startswith(b"\x89PNG\r\n\x1a\n"):
                problems.add(where, "picture is not a PNG")
        except (ValueError, OSError) as exc:
            problems.add(where, f"picture does not decode: {exc}")


def check_references(catalog, problems, allowed_missing=()):
    names = set(catalog)
    for name, entry in catalog.items():
        for key in ("dependencies.mandatory", "dependencies.recommended", "conflicts", "supersededby"):
            for ref in entry.get(key, []):
                if ref not in names and ref not in allowed_missing:
                    problems.add(f"data.json[{name}]", f"{key} names {ref!r}, which is not in the catalog")
                if ref == name:
                    problems.add(f"data.json[{name}]", f"{key} names the entry itself")


def check_bundles(bundles, catalog, problems):
    if not isinstance(bundles, list):
        problems.add("bundle.json", "must be an array")
        return
    names = set(catalog)
    seen = set()
    for i, b in enumerate(bundles):
        where = f"bundle.json[{i}]"
        if not isinstance(b.get("description"), str):
            problems.add(where, "description must be a text")
        elif b["description"] in seen:
            problems.add(where, "two bundles share a description")
        seen.add(b.get("description"))
        if "icon" in b and not isinstance(b["icon"], str):
            problems.add(where, "icon must be a text")
        refs = list(b.get("additionalNeeded", []))
        if "additionalNeeded" in b and not is_text_list(b["additionalNeeded"]):
            problems.add(where, "additionalNeeded must be a list of texts")
        if not isinstance(b.get("options"), list):
            problems.add(where, "options must be an array")
            continue
        for j, c in enumerate(b["options"]):
            cw = f"{where}.options[{j}]"
            if not isinstance(c.get("description"), str):
                problems.add(cw, "description must be a text")
            if not isinstance(c.get("mandatory"), bool):
                problems.add(cw, "mandatory must be a boolean")
            if not isinstance(c.get("options"), list) or not c["options"]:
                problems.add(cw, "options must be a non-empty array")
                continue
            for k, s in enumerate(c["options"]):
                sw = f"{cw}.options[{k}]"
                if not isinstance(s.get("description"), str):
                    problems.add(sw, "description must be a text")
                if s.get("package") is not None:
                    if not isinstance(s["package"], str):
                        problems.add(sw, "package must be a text or null")
                    else:
                        refs.append(s["package"])
                if "additionalNeeded" in s:
                    if not is_text_list(s["additionalNeeded"]):
                        problems.add(sw, "additionalNeeded must be a list of texts")
                    else:
                        refs += s["additionalNeeded"]
                if "icon" in s and not isinstance(s["icon"], str):
                    problems.add(sw, "icon must be a text")
        for ref in refs:
            if ref not in names:
                problems.add(where, f"names {ref!r}, which is not in the catalog")


def collect_icons(catalog, bundles):
    icons = set(BUILTIN_ICONS)
    for entry in catalog.values():
        for item in entry.get("section", []):
            icons.add(item["icon"])
            if "subsection" in item:
                icons.add(item["subicon"])
    for b in bundles or []:
        if "icon" in b:
            icons.add(b["icon"])
        for c in b.get("options", []):
            for s in c.get("options", []):
                if "icon" in s:
                    icons.add(s["icon"])
    return icons


def check_all(catalog, bundles=None, allowed_missing=(MISSING_RECOMMENDATION,), render_all=True):
    problems = Problems()
    env = jinja2.Environment(trim_blocks=True, lstrip_blocks=True, undefined=jinja2.StrictUndefined)
    contexts = render_contexts(catalog)
    for name, entry in catalog.items():
        check_entry(name, entry, problems)
        if render_all and isinstance(entry.get("description"), str):
            check_description(f"data.json[{name}]", entry["description"], env, contexts, problems)
    check_references(catalog, problems, allowed_missing)
    if bundles is not None:
        check_bundles(bundles, catalog, problems)
    names, path = find_icon_names()
    if names is None:
        print("note: material-icons not installed, icon names not checked", file=sys.stderr)
    else:
        for icon in sorted(collect_icons(catalog, bundles)):
            if not icon_known(icon, names):
                problems.add("icons", f"{icon!r} is not a Material Icons name ({path})")
    return problems


# --- writing ------------------------------------------------------------------------

def dump_json(value, path):
    text = json.dumps(value, ensure_ascii=False, indent=2) + "\n"
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return len(text.encode("utf-8"))


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def is_new(entry, now=REFERENCE_DAY):
    if "created_at" not in entry:
        return False
    when = dt.datetime.fromisoformat(entry["created_at"].replace("Z", "+00:00"))
    # whole days truncated toward zero; a future date counts as new
    return int((now - when).total_seconds() / 86400) < NEW_DAYS


def generate_shipped(out_dir):
    catalog = build_catalog()
    problems = check_all(catalog, BUNDLES)
    if problems:
        for p in problems.items:
            print("error:", p, file=sys.stderr)
        return 1
    os.makedirs(out_dir, exist_ok=True)
    size = dump_json(catalog, os.path.join(out_dir, "data.json"))
    if size >= MAX_DATA_BYTES:
        print(f"error: data.json is {size} bytes, keep it under {MAX_DATA_BYTES}", file=sys.stderr)
        return 1
    dump_json(BUNDLES, os.path.join(out_dir, "bundle.json"))
    write_bytes(os.path.join(out_dir, "logo.png"), pictures.logo())
    write_bytes(os.path.join(out_dir, "card.png"), pictures.card())
    fresh = [n for n, e in catalog.items() if is_new(e)]
    print(f"data.json: {len(catalog)} entries, {size} bytes; new on {REFERENCE_DAY:%Y-%m-%d}: "
          f"{', '.join(fresh)}")
    print(f"bundle.json: {len(BUNDLES)} bundles")
    return 0


# --- synthetic catalog ----------------------------------------------------------------

SYN_SECTIONS = [
    ("Connectivity", "hub", ["MQTT", "OPC UA", "Fieldbus", "Wireless"],
     ["swap_horiz", "account_tree", "cable", "bluetooth_searching"]),
    ("Data", "storage_rounded", ["Storage", "Logging", "Analytics"], ["storage", "save_alt", "insights"]),
    ("Visualisation", "analytics_outlined", ["Dashboards", "HMI"], ["dashboard", "monitor"]),
    ("Vision", "visibility", ["Cameras", "Inspection"], ["videocam", "fact_check"]),
    ("Networking", "lan_sharp", [], []),
    ("Security", "security", ["Remote access", "Network policy"], ["vpn_lock", "shield"]),
    ("Automation", "precision_manufacturing", ["Flows", "Alerts", "I/O"],
     ["account_tree", "notifications_active", "developer_board"]),
    ("Demos", "slideshow", ["Simulators"], ["science"]),
]
SYN_WORDS = ["edge", "line", "cell", "press", "pump", "valve", "meter", "gate", "relay", "probe",
             "spindle", "boiler", "mixer", "robot", "conveyor", "sensor", "drive", "tank", "kiln",
             "filter"]
SYN_KINDS = ["reader", "bridge", "logger", "monitor", "gateway", "viewer", "agent", "exporter",
             "controller", "simulator"]
SYN_LICENSES = ["MIT", "Apache-2.0", "GPL-3.0", "Proprietary", "BSD-3-Clause"]
SYN_CAPS = ["gpu", "npu", "camera", "serial", "can", "bluetooth", "display", "gpio", "tun"]
SYN_GLYPHS = sorted(pictures.GLYPHS)
SYN_COLOURS = ["#001F63", "#6679A1", "#FF00A3", "#990062", "#53565A", "#6B539D", "#00A1BE",
               "#EBC950"]
SYN_DESCRIPTIONS = [
    "# {title}\n\nReads data from the {word} and publishes it over MQTT.\n\n"
    "- Web page: http://<ip>:{port}/\n- Topics: `{word}/#`\n",
    "# {title}\n\n{{% if \"{dep}\" in installed %}}\nWorks with the installed [{dep}](launcher://{dep}).\n"
    "{{% else %}}\nInstall [{dep}](launcher://{dep}) first.\n{{% endif %}}\n",
    "# {title}\\\\n\\\\nDevice capabilities: {{{{ capabilities | join(\", \") | default(\"none\", true) }}}}"
    "\\\\nContainers installed: {{{{ installed | length }}}}",
    "# {title}\n\n{{% for c in capabilities %}}\n- `{{{{ c | upper }}}}`\n{{% endfor %}}\n"
    "Status page: `{{{{ ip | default(\"device\", true) }}}}:{port}`\n",
]


def synthetic_catalog(count, seed, picture_ratio):
    rng = random.Random(seed)
    pool = [encode_picture(pictures.tile(f"syn-{g}", g, SYN_COLOURS[i % len(SYN_COLOURS)],
                                         SYN_COLOURS[(i * 3 + 1) % len(SYN_COLOURS)]))
            for i, g in enumerate(SYN_GLYPHS)]
    start = dt.datetime(2023, 1, 1, tzinfo=dt.timezone.utc)
    span_days = (dt.datetime(2026, 12, 31, tzinfo=dt.timezone.utc) - start).days
    names = []
    catalog = {}
    for i in range(count):
        word, kind = rng.choice(SYN_WORDS), rng.choice(SYN_KINDS)
        name = f"{rng.choice(['orvale-', 'orvale-', ''])}{word}-{kind}-{i:05d}"
        archs = {}
        for arch in rng.choice([["arm64", "amd64"], ["arm64", "amd64"], ["arm64"], ["amd64"]]):
            data = {}
            pub = rng.random()
            if pub < 0.7:
                data["public"] = True
            elif pub < 0.9:
                data["public"] = False
            data["size"] = rng.randrange(1, 400) * 1_048_576 + rng.randrange(0, 1_048_576)
            data["versions"] = sorted(rng.sample(["2.4", "2.5", "2.6", "3.0", "3.1"], rng.randint(1, 4)))
            data["additionalterms"] = {}
            if rng.random() < 0.1:
                title, file = TERMS[rng.choice(sorted(TERMS))]
                data["additionalterms"][title] = TERMS_BASE + file
            if rng.random() < 0.6:
                data["sources"] = f"https://git.orvale.example/synthetic/{word}-{kind}"
            archs[arch] = data
        earlier = lambda k: rng.sample(names, min(k, len(names)))  # noqa: E731
        dep = rng.choice(names) if names else "orvale-mqtt-bridge"
        entry = {
            "summary": f"{kind.capitalize()} for the {word}",
            "description": rng.choice(SYN_DESCRIPTIONS).format(
                title=f"{word.capitalize()} {kind}", word=word, dep=dep, port=8000 + i % 1000),
            "arch": list(archs),
            "arch.specific": archs,
            "categories": rng.sample(SYN_WORDS + SYN_KINDS, rng.randint(0, 4)),
        }
        if rng.random() < 0.9:
            sections = []
            for cat, icon, subs, subicons in rng.sample(SYN_SECTIONS, rng.randint(1, 2)):
                if subs and rng.random() < 0.8:
                    j = rng.randrange(len(subs))
                    sections.append({"name": cat, "icon": icon, "subsection": subs[j], "subicon": subicons[j]})
                else:
                    sections.append({"name": cat, "icon": icon})
            entry["section"] = sections
        if rng.random() < 0.95:
            entry["license"] = rng.choice(SYN_LICENSES)
        entry["dependencies.mandatory"] = earlier(rng.choice([0, 0, 0, 1, 2]))
        entry["dependencies.recommended"] = earlier(rng.choice([0, 0, 1, 3]))
        entry["conflicts"] = earlier(1) if rng.random() < 0.05 else []
        entry["capabilities"] = rng.sample(SYN_CAPS, rng.choice([0, 0, 0, 1, 2]))
        if names and rng.random() < 0.03:
            entry["supersededby"] = earlier(1)
        if rng.random() < 0.9:
            when = start + dt.timedelta(days=rng.randrange(span_days), seconds=rng.randrange(86400))
            entry["created_at"] = when.strftime("%Y-%m-%dT%H:%M:%SZ")
        if rng.random() < 0.02:
            entry["video"] = f"https://media.orvale.example/videos/synthetic-{i:05d}.mp4"
        if rng.random() < picture_ratio:
            entry["picture"] = rng.choice(pool)
        catalog[name] = entry
        names.append(name)
    return catalog


def generate_synthetic(count, seed, out, picture_ratio, check):
    catalog = synthetic_catalog(count, seed, picture_ratio)
    if check:
        # rendering every template of a large catalog is slow; a sample shows the shapes work
        problems = check_all(catalog, None, allowed_missing=(), render_all=False)
        env = jinja2.Environment(trim_blocks=True, lstrip_blocks=True, undefined=jinja2.StrictUndefined)
        contexts = render_contexts({})
        for name in list(catalog)[:200]:
            check_description(name, catalog[name]["description"], env, contexts, problems)
        if problems:
            for p in problems.items[:50]:
                print("error:", p, file=sys.stderr)
            return 1
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        json.dump(catalog, f, ensure_ascii=False, separators=(",", ":"))
    print(f"{out}: {len(catalog)} synthetic entries, {os.path.getsize(out)} bytes")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--assets", default=ASSETS, help="output folder of the shipped assets")
    parser.add_argument("--count", type=int, help="write a synthetic catalog of this many entries")
    parser.add_argument("--out", help="file of the synthetic catalog (with --count)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the synthetic catalog")
    parser.add_argument("--picture-ratio", type=float, default=0.25,
                        help="share of synthetic entries that carry a picture")
    parser.add_argument("--no-check", action="store_true", help="skip checking the synthetic catalog")
    parser.add_argument("--check-only", action="store_true",
                        help="check the shipped catalog and bundles without writing anything")
    args = parser.parse_args(argv)
    if args.count is not None:
        if not args.out:
            parser.error("--count needs --out")
        if args.count < 0:
            parser.error("--count must not be negative")
        return generate_synthetic(args.count, args.seed, args.out, args.picture_ratio, not args.no_check)
    if args.check_only:
        problems = check_all(build_catalog(), BUNDLES)
        for p in problems.items:
            print("error:", p, file=sys.stderr)
        return 1 if problems else 0
    return generate_shipped(args.assets)


if __name__ == "__main__":
    sys.exit(main())
