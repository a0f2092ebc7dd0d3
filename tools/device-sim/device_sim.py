#!/usr/bin/python3
"""Plays one Orvale device on an MQTT broker and serves a registry on loopback."""

import argparse
import json
import os
import signal
import sys
import threading
import time

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

from device_profile import DeviceState, ProfileError  # noqa: E402

_print_lock = threading.Lock()


def out(line):
    with _print_lock:
        print("%s %s" % (time.strftime("%H:%M:%S"), line), flush=True)


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="device_sim.py",
        description="Simulated Orvale device: answers the device side of the MQTT protocol "
                    "and optionally serves a container registry over HTTP on 127.0.0.1.")
    p.add_argument("--mqtt-host", default="127.0.0.1", help="broker host (default 127.0.0.1)")
    p.add_argument("--mqtt-port", type=int, default=1883, help="broker port (default 1883)")
    p.add_argument("--profile", default=os.path.join(HERE, "profiles", "demo.json"),
                   help="device profile JSON (default profiles/demo.json)")
    p.add_argument("--no-mqtt", action="store_true", help="serve the registry only")
    p.add_argument("--registry-port", type=int, default=None,
                   help="serve the registry on this port of 127.0.0.1 (0: any free port; "
                        "omitted: no registry)")
    p.add_argument("--catalog", default=os.path.join(REPO, "assets", "data.json"),
                   help="catalog document served as /data.json (default: the repository's assets/data.json)")
    p.add_argument("--bundles", default=os.path.join(REPO, "assets", "bundle.json"),
                   help="bundle document served as /bundle.json (default: assets/bundle.json)")
    p.add_argument("--build-number", default="1", help="build_number served in /version.json")
    p.add_argument("--catalog-content-type", default="application/json; charset=utf-8",
                   help="Content-Type header of /data.json, e.g. without a charset (the body stays UTF-8)")
    p.add_argument("--rewrite-base", action="store_true",
                   help="replace --placeholder-base in the served catalog and bundles by this server's URL")
    p.add_argument("--placeholder-base", default="http://registry.orvale.example",
                   help="base URL replaced by --rewrite-base (default http://registry.orvale.example)")
    p.add_argument("--terms-dir", default=os.path.join(HERE, "terms"),
                   help="folder of licence term texts served under /terms/ (default terms/)")
    p.add_argument("--log", help="append every received command as a JSON line to this file")
    p.add_argument("--ready-file", help='write {"registry_port": N, ...} here once connected and serving')
    p.add_argument("--install-step-seconds", type=float, default=1.5,
                   help="seconds each container spends in /orvale/_processing (default 1.5)")
    p.add_argument("--keep-stale-retained", action="store_true",
                   help="do not clear retained /orvale/ topics that the profile does not publish")
    p.add_argument("--ssh-port", type=int, default=None,
                   help="offer the device's SSH side on this port (0: any free port; omitted: no SSH)")
    p.add_argument("--ssh-host", default="127.0.0.1", help="SSH listening address (default 127.0.0.1)")
    p.add_argument("--ssh-host-key", help="SSH host key file (default: ssh_host_key beside --ssh-root)")
    p.add_argument("--ssh-root", help="folder standing for the device's file system (needed with --ssh-port)")
    args = p.parse_args(argv)
    if args.ssh_port is not None and not args.ssh_root:
        p.error("--ssh-port needs --ssh-root")
    if args.install_step_seconds < 0:
        p.error("--install-step-seconds must not be negative")
    if args.no_mqtt and args.registry_port is None:
        p.error("--no-mqtt needs --registry-port")
    return args


def catalog_names(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        return list(data) if isinstance(data, dict) else []
    except (OSError, ValueError) as e:
        out("[device] catalog %s not read (%s); names are taken as received" % (path, e))
        return []


def write_ready(path, info):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(info, f)
    os.replace(tmp, path)


def main(argv=None):
    args = parse_args(argv)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())

    registry = None
    if args.registry_port is not None:
        from registry import Registry
        registry = Registry(args.registry_port, args.catalog, args.bundles, args.terms_dir,
                            args.build_number,
                            args.placeholder_base if args.rewrite_base else None, log=out,
                            catalog_content_type=args.catalog_content_type)
        registry.start()
        out("[registry] serving %s" % registry.base)

    from command_log import CommandLog
    command_log = CommandLog(args.log)

    ssh = None
    if args.ssh_port is not None:
        from ssh_device import Settings, SshDevice
        with open(args.profile, encoding="utf-8") as f:
            configs = {k: v.get("configuration", {}) for k, v in json.load(f).get("configuration", {}).items()}
        root = os.path.abspath(args.ssh_root)
        key = args.ssh_host_key or os.path.join(os.path.dirname(root), "ssh_host_key")
        ssh = SshDevice(args.ssh_host, args.ssh_port, key,
                        Settings(root, configs=configs, log=lambda line: out("[ssh] " + line),
                                 record=lambda argv: command_log.write("ssh", json.dumps(argv).encode())))
        ssh.start()

    device = None
    if not args.no_mqtt:
        from mqtt_device import Device
        try:
            state = DeviceState.load(args.profile)
        except (OSError, ProfileError) as e:
            print("device_sim.py: bad profile: %s" % e, file=sys.stderr)
            return 2
        if registry and args.rewrite_base:
            # API documents point at pictures on our registry through the same placeholder.
            state.apidocs = json.loads(json.dumps(state.apidocs).replace(
                args.placeholder_base.rstrip("/"), registry.base))
        device = Device(state, args.mqtt_host, args.mqtt_port, command_log,
                        catalog_names(args.catalog), args.install_step_seconds,
                        clear_retained=not args.keep_stale_retained, out=out)
        out("[mqtt] connecting to %s:%d" % (args.mqtt_host, args.mqtt_port))
        device.start()
        while not stop.is_set() and not device.ready.wait(0.2):
            pass

    if args.ready_file and not stop.is_set():
        write_ready(args.ready_file, {
            "registry_port": registry.port if registry else None,
            "registry_url": registry.base if registry else None,
            "mqtt_port": None if args.no_mqtt else args.mqtt_port,
            "ssh_port": ssh.port if ssh else None,
            "pid": os.getpid(),
        })
    while not stop.wait(0.5):
        pass
    out("stopping")
    if device:
        device.stop()
    if registry:
        registry.stop()
    if ssh:
        ssh.stop()
    command_log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
