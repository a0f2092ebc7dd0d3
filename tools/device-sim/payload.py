"""Byte forms of MQTT payloads as the launcher writes and reads them.

The launcher writes each UTF-16 code unit of its text as one byte when the
unit is at most 0xFF and as two bytes, low byte first, otherwise. It reads
every received byte as the character with that code (ISO 8859-1).

The device side only sees bytes, so a two-byte unit cannot be told apart from
two one-byte characters in general. We keep the exact Latin-1 reading of the
bytes (the "wire text") and resolve names by encoding the names the device
knows the launcher's way and comparing bytes.
"""

import json


def launcher_bytes(text):
    """The bytes the launcher sends for `text`."""
    out = bytearray()
    units = text.encode("utf-16-le")
    for i in range(0, len(units), 2):
        low, high = units[i], units[i + 1]
        out.append(low)
        if high:
            out.append(high)
    return bytes(out)


def wire_text(raw):
    """Exact one-character-per-byte reading of a received payload."""
    return raw.decode("latin-1")


def parse_json(raw):
    """JSON value of a received payload, read byte by byte.

    Control characters inside strings are allowed, because the high byte of a
    two-byte unit (for example 0x03 for Greek) lands there as one.
    Raises ValueError when the payload is not JSON.
    """
    return json.loads(wire_text(raw), strict=False)


def resolve(text, known):
    """Map a wire text back to the known name the launcher meant, if any.

    `text` came out of parse_json; when it equals the launcher's byte form of
    a known name, that name is returned, otherwise `text` unchanged.
    """
    if text in known:
        return text
    try:
        wire = text.encode("latin-1")
    except UnicodeEncodeError:
        # Came in as a \\u escape: already real text.
        return text
    for name in known:
        if launcher_bytes(name) == wire:
            return name
    return text


def json_bytes(value):
    """Compact JSON that a reader of ISO 8859-1 bytes reads back correctly.

    Characters up to U+00FF go out as one byte each; larger ones as \\u
    escapes, which any JSON reader turns back into the right character.
    """
    text = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    out = []
    for ch in text:
        code = ord(ch)
        if code <= 0xFF:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append("\\u%04x" % code)
        else:
            code -= 0x10000
            out.append("\\u%04x\\u%04x" % (0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF)))
    return "".join(out).encode("latin-1")


def text_bytes(text):
    """Plain-text payload: Latin-1 when possible, else UTF-8."""
    try:
        return text.encode("latin-1")
    except UnicodeEncodeError:
        return text.encode("utf-8")
