#!/usr/bin/python3
"""Announces devices on multicast DNS as `_device_info._tcp.local` services.

Only meant to run inside a network namespace made for a test: it multicasts on
the interface it is given.

    mdns_announce.py --interface 10.77.0.1 \
        --device dev-alpha 10.77.0.21 yes \
        --device dual-box 10.77.0.31,10.77.0.32 yes \
        --device other-box 10.77.0.41 no

A device's third field is its TXT text: "yes" gives the product marker, "no" an
unrelated text, anything else is used as the TXT string itself.

--malformed-every SECONDS also multicasts broken packets at that interval,
among them one that would announce the device "ghost" if a receiver kept the
records it parsed before the broken one.
"""

import argparse
import signal
import socket
import struct
import sys
import threading

import zeroconf._core
from zeroconf import IPVersion, ServiceInfo, Zeroconf

SERVICE = "_device_info._tcp.local."
MARKER = "tarsic.orvale"
MDNS_GROUP = "224.0.0.251"
MDNS_PORT = 5353


def txt_for(field):
    if field == "yes":
        return MARKER
    if field == "no":
        return "model=generic"
    return field


def encode_name(name):
    out = b""
    for label in name.rstrip(".").split("."):
        raw = label.encode()
        out += bytes([len(raw)]) + raw
    return out + b"\x00"


def record(name, rtype, rdata, ttl=120):
    return encode_name(name) + struct.pack("!HHIH", rtype, 0x8001, ttl, len(rdata)) + rdata


def header(an=0, qd=0, ns=0, ar=0):
    return struct.pack("!HHHHHH", 0, 0x8400, qd, an, ns, ar)


def malformed_packets():
    ghost = "ghost." + SERVICE
    valid = [
        record(SERVICE, 12, encode_name(ghost)),
        record(ghost, 33, struct.pack("!HHH", 0, 0, 80) + encode_name("ghost.local.")),
        record(ghost, 16, bytes([len(MARKER)]) + MARKER.encode()),
        record("ghost.local.", 1, socket.inet_aton("10.77.0.99")),
    ]
    # Valid device records followed by one whose data runs past the end of the packet.
    trailing_overrun = encode_name("junk.local.") + struct.pack("!HHIH", 99, 1, 120, 400) + b"xx"
    return [
        b"\x00\x00\x84\x00\x00",                                            # truncated header
        header(an=1) + b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 120, 4) + b"\x0a\x00\x00\x01",  # pointer to itself
        header(an=1) + b"\x32abc",                                           # label past the end
        header(an=0xFFFF, ar=0xFFFF) + b"\x00" * 20,                         # counts far beyond the packet
        header(an=1) + encode_name(SERVICE) + struct.pack("!HHIH", 12, 1, 120, 2) + b"\xff\xff",  # pointer out of range
        header(an=1) + encode_name(SERVICE) + struct.pack("!HHIH", 12, 1, 120, 2) + b"\xc0\x40",  # pointer forward
        header(an=len(valid) + 1) + b"".join(valid) + trailing_overrun,
    ]


def send_malformed(interface, every, stop):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(interface))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
    packets = malformed_packets()
    while not stop.wait(every):
        for packet in packets:
            sock.sendto(packet, (MDNS_GROUP, MDNS_PORT))
    sock.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--interface", required=True, help="IPv4 address of the interface to announce on")
    parser.add_argument("--device", nargs=3, action="append", default=[], metavar=("NAME", "ADDRESSES", "TXT"),
                        help="instance name, comma-separated IPv4 addresses, yes|no|TXT text")
    parser.add_argument("--port", type=int, default=1883, help="port in the SRV records")
    parser.add_argument("--malformed-every", type=float, default=0.0, metavar="SECONDS")
    args = parser.parse_args()

    # The service label "_device_info" has an underscore, which zeroconf's strict name check
    # refuses when registering; the instance name is simply what precedes the type.
    zeroconf._core.instance_name_from_service_info = lambda info: info.name[: -len(info.type) - 1]

    zc = Zeroconf(interfaces=[args.interface], ip_version=IPVersion.V4Only)
    infos = []
    for name, addresses, txt in args.device:
        text = txt_for(txt).encode()
        info = ServiceInfo(
            SERVICE,
            f"{name}.{SERVICE}",
            port=args.port,
            properties=bytes([len(text)]) + text,
            server=f"{name}.local.",
            parsed_addresses=addresses.split(","),
        )
        zc.register_service(info)
        infos.append(info)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    sender = None
    if args.malformed_every > 0:
        sender = threading.Thread(target=send_malformed, args=(args.interface, args.malformed_every, stop), daemon=True)
        sender.start()

    print(f"announcing {len(infos)} device(s)", flush=True)
    while not stop.wait(0.5):
        pass
    if sender:
        sender.join(timeout=2)
    for info in infos:
        zc.unregister_service(info)
    zc.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
