#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 font into the plain TrueType/OpenType file it wraps.

FreeType inflates a WOFF font every time a face is opened (once to register it, again for every
font engine), which cost the launcher's start-up tens of milliseconds; the unpacked font opens
without that. Usage: woff_to_sfnt.py IN.woff OUT.ttf
"""
import struct
import sys
import zlib


def unpack(woff: bytes) -> bytes:
    if len(woff) < 44 or woff[:4] != b"wOFF":
        raise ValueError("not a WOFF 1.0 font")
    flavor, length, num_tables = struct.unpack(">IIH", woff[4:14])
    if length != len(woff):
        raise ValueError("the header's length does not match the file")
    tables = []
    for i in range(num_tables):
        entry = woff[44 + 20 * i : 64 + 20 * i]
        if len(entry) < 20:
            raise ValueError("table directory cut short")
        tag, offset, comp_length, orig_length, checksum = struct.unpack(">4sIIII", entry)
        data = woff[offset : offset + comp_length]
        if len(data) != comp_length:
            raise ValueError(f"table {tag!r} runs past the end of the file")
        if comp_length < orig_length:
            data = zlib.decompress(data)
        if len(data) != orig_length:
            raise ValueError(f"table {tag!r} has the wrong length once unpacked")
        tables.append((tag, checksum, data))

    # The offset table's search fields, from the largest power of two not above the table count.
    power = 1
    while power * 2 <= num_tables:
        power *= 2
    search_range = power * 16
    entry_selector = power.bit_length() - 1
    range_shift = num_tables * 16 - search_range

    out = bytearray(struct.pack(">IHHHH", flavor, num_tables, search_range, entry_selector, range_shift))
    offset = 12 + 16 * num_tables
    records = bytearray()
    bodies = bytearray()
    for tag, checksum, data in sorted(tables):
        records += struct.pack(">4sIII", tag, checksum, offset + len(bodies), len(data))
        bodies += data
        bodies += b"\0" * (-len(data) % 4)
    return bytes(out + records + bodies)


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: woff_to_sfnt.py IN.woff OUT.ttf", file=sys.stderr)
        return 2
    source, target = sys.argv[1], sys.argv[2]
    try:
        with open(source, "rb") as f:
            font = unpack(f.read())
    except (OSError, ValueError, zlib.error) as e:
        print(f"{source}: {e}", file=sys.stderr)
        return 1
    with open(target, "wb") as f:
        f.write(font)
    return 0


if __name__ == "__main__":
    sys.exit(main())
