#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target from files in the repository.

Usage: make_seeds.py REPO_ROOT OUT_DIR. Each target gets OUT_DIR/<target>/ with one file per seed;
the layouts match the harnesses in fuzz/targets/.
"""
import hashlib
import json
import os
import struct
import sys

root, out = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(root, "tools", "device-sim"))
from device_profile import DeviceState  # noqa: E402  (the simulator's own wire form)


def write(target, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read_json(*parts):
    with open(os.path.join(root, *parts), encoding="utf-8") as f:
        return json.load(f, object_pairs_hook=lambda pairs: dict(pairs))


profile = DeviceState.load(os.path.join(root, "tools", "device-sim", "profiles", "demo.json"))
device_messages = list(profile.all_payloads())
catalog = read_json("assets", "data.json")
bundles = read_json("assets", "bundle.json")
jinja_cases = read_json("tests", "jinja", "cases.json")
demo = read_json("tools", "device-sim", "profiles", "demo.json")


# MQTT: the broker's side of a session, packet by packet and as whole streams.
def remaining_length(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        out.append(b | (0x80 if n else 0))
        if not n:
            return bytes(out)


def packet(header, body):
    return bytes([header]) + remaining_length(len(body)) + body


def publish(topic, payload, qos=0, packet_id=1, retain=True):
    t = topic.encode("utf-8")
    body = struct.pack(">H", len(t)) + t + (struct.pack(">H", packet_id) if qos else b"") + payload
    return packet(0x30 | (qos << 1) | (1 if retain else 0), body)


connack = packet(0x20, b"\x00\x00")
stream = [connack, packet(0x90, b"\x00\x01\x01")]
for i, (topic, raw) in enumerate(device_messages):
    small = raw[:2048]
    p = publish(topic, small, qos=i % 3, packet_id=i + 1)
    write("mqtt_packet", p)
    stream.append(p)
stream += [packet(0xD0, b""), packet(0x40, b"\x00\x05"), packet(0x50, b"\x00\x06"), packet(0x62, b"\x00\x07"),
           packet(0x70, b"\x00\x08"), packet(0xB0, b"\x00\x09")]
write("mqtt_packet", b"".join(stream))
write("mqtt_packet", connack)
write("mqtt_packet", packet(0x20, b"\x00\x05"))
write("mqtt_packet", b"\x30\xff\xff\xff\x7f")

# Device messages: topic, a line break, the payload bytes as they come off the wire.
for topic, raw in device_messages:
    write("device_message", topic.encode("utf-8") + b"\n" + raw[:8192])
for topic, raw in [("/orvale/_ip", b"[[[[1]]]]"), ("/orvale/_errors", b'["a","a"]'), ("/orvale/_arch", b""),
                   ("/orvale/_authenticate", b"true"), ("null", b"x")]:
    write("device_message", topic.encode("utf-8") + b"\n" + raw)


# DNS: multicast DNS questions and answers as the launcher and a device send them.
def name(dotted, compress_at=None):
    out = b""
    for label in dotted.split("."):
        if label:
            out += bytes([len(label)]) + label.encode()
    return out + (struct.pack(">H", 0xC000 | compress_at) if compress_at is not None else b"\x00")


def rr(owner, rtype, rdata, rclass=0x8001, ttl=120):
    return owner + struct.pack(">HHIH", rtype, rclass, ttl, len(rdata)) + rdata


def header(flags, qd, an, ns=0, ar=0, ident=0):
    return struct.pack(">HHHHHH", ident, flags, qd, an, ns, ar)


service = "_orvale._tcp.local"
instance = "Orvale Device._orvale._tcp.local"
host = "orvale-1.local"
write("dns_message", header(0, 1, 0) + name(service) + struct.pack(">HH", 12, 1))
write("dns_message", header(0, 2, 0) + name(service) + struct.pack(">HH", 12, 0x8001) + name(host)
      + struct.pack(">HH", 255, 1))
q = header(0x8400, 0, 4)
owner = name(service)
answers = rr(owner, 12, name(instance))
answers += rr(name(instance), 33, struct.pack(">HHH", 0, 0, 1883) + name(host))
answers += rr(name(instance), 16, b"\x09txtvers=1\x0bmodel=orvale")
answers += rr(name(host), 1, bytes([127, 0, 0, 1]))
write("dns_message", q + answers)
# The same answers with name compression pointing back at the first owner (offset 12).
compressed = header(0x8400, 0, 2) + rr(owner, 12, name("Orvale Device", compress_at=12))
compressed += rr(name("", compress_at=12), 28, bytes(16))
write("dns_message", compressed)

# Catalogs: the Content-Type line, then the body.
write("catalog", "application/json; charset=utf-8\n" + json.dumps(catalog))
for key, entry in list(catalog.items()):
    write("catalog", "application/json\n" + json.dumps({key: entry}, ensure_ascii=False))
write("catalog", "text/plain; charset=iso-8859-1\n" + json.dumps({"x": {"name": "x", "arch": ["arm64"]}}))

# Bundles: the whole bundle document and each bundle alone.
write("bundle", json.dumps(bundles))
for b in bundles:
    write("bundle", json.dumps([b], ensure_ascii=False))

markdown_sources = []
# Templates: the engine's test cases and the descriptions of the shipped catalog.
for case in jinja_cases["cases"]:
    write("jinja", case["template"])
for entry in catalog.values():
    if isinstance(entry, dict) and isinstance(entry.get("description"), str):
        write("jinja", entry["description"])
        markdown_sources.append(entry["description"])

# Markdown: the catalog descriptions above and the project's own documents.
for doc in [("README.md",), ("tools", "device-sim", "README.md"), ("tools", "gen-assets", "README.md")]:
    path = os.path.join(root, *doc)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            markdown_sources.append(f.read()[:16384])
# The first byte picks the renderer's options (see fuzz_markdown.cpp): plain, and everything on.
for text in markdown_sources:
    for flags in (b"\x00", b"\x0f"):
        write("markdown", flags + text.encode("utf-8"))
        write("document", flags + text.encode("utf-8"))
# Hostile shapes for the whole document path (see fuzz_document.cpp).
for shape in ("<div>" * 3000, "<table><tr><td>" * 40, ">" * 20000, "<b><i><u><s>" * 2000, "<" * 30000,
              "<p " + " ".join("a%d=1" % i for i in range(3000)) + ">x", "| a | b |\n|---|---|\n" + "| 1 | 2 |\n" * 2000,
              "[x](javascript:alert(1)) ![y](file:///tmp/s.png) <a href='file:///etc/passwd'>z</a>"):
    for flags in (b"\x00", b"\x01"):
        write("document", flags + shape.encode("utf-8"))

# Schema forms: the configuration document, a NUL byte, the schema.
for docs in demo.get("configuration", {}).values():
    if isinstance(docs, dict) and "schema" in docs:
        write("schema_form", json.dumps(docs.get("configuration", {})) + "\0" + json.dumps(docs["schema"]))
        write("schema_form", "{}\0" + json.dumps(docs["schema"]))
# Patterns in shapes the engine must compile, refuse or stop in time: look-behind, escapes read
# without Unicode mode, back-references, deep nesting, and one that backtracks without end.
for pattern, value in (("(?<=a+)b", "aab"), ("^\\p{Letter}$", "p{Letter}"), ("^(?<y>\\d{4})-\\k<y>$", "2024-2024"),
                       ("^(a+)+$", "a" * 10000 + "!"), ("(" * 2000 + ")" * 2000, "x"), ("a{2,1}", "aa")):
    schema = {"properties": {"s": {"type": "string", "pattern": pattern}},
              "patternProperties": {pattern: {"type": "string"}}}
    write("schema_form", json.dumps({"s": value, value: value}) + "\0" + json.dumps(schema))
