#!/usr/bin/python3
"""The device's SSH side: "none" login as root, remote forwarding, the save-config program, SFTP.

Runs standalone (see --help) or inside device_sim.py (--ssh-port). Written against asyncssh
independently of the launcher's libssh client.
"""

import argparse
import asyncio
import io
import json
import os
import shlex
import signal
import sys
import threading
import time
import zipfile

sys.dont_write_bytecode = True

import asyncssh  # noqa: E402


def _out(line):
    print("%s [ssh] %s" % (time.strftime("%H:%M:%S"), line), flush=True)


class Settings:
    def __init__(self, root, refuse=(), forward_delay=0.0, configs=None, user="root", log=None, record=None):
        self.root = root                      # the device's file system as the SFTP server and commands see it
        self.refuse = set(refuse)             # listening addresses whose forwarding request is refused
        self.forward_delay = forward_delay    # seconds before a forwarding request is answered
        self.configs = configs or {}          # container name -> configuration document packed by orvale-saveconfig
        self.user = user
        self.log = log or _out
        self.record = record                  # called with the argv of every program run, for the command log


def device_path(settings, path):
    """Maps an absolute device path into the root folder; None for paths that leave it."""
    if not path.startswith("/"):
        return None
    full = os.path.normpath(os.path.join(settings.root, path.lstrip("/")))
    if full != settings.root and not full.startswith(settings.root + os.sep):
        return None
    return full


def run_command(settings, command):
    """A small shell: commands joined by '&&' or ';', words quoted as a POSIX shell quotes them.
    Knows mkdir [-p], orvale-saveconfig NAME PATH, rm [-f] PATH, echo. Returns (status, stdout, stderr)."""
    lexer = shlex.shlex(command, posix=True, punctuation_chars=";&")
    lexer.whitespace_split = True
    words = list(lexer)
    status, out, err = 0, [], []
    step, joiner = [], None
    steps = []
    for w in words + [";"]:
        if w in ("&&", ";"):
            steps.append((joiner, step))
            step, joiner = [], w
        else:
            step.append(w)
    for join, argv in steps:
        if not argv:
            continue
        if join == "&&" and status != 0:
            continue
        status = _run_one(settings, argv, out, err)
    return status, "".join(out), "".join(err)


def _run_one(settings, argv, out, err):
    name, args = argv[0], argv[1:]
    if settings.record:
        settings.record(argv)
    if name == "mkdir":
        parents = "-p" in args
        for a in [a for a in args if a != "-p"]:
            p = device_path(settings, a)
            if p is None:
                err.append("mkdir: %s: outside the device\n" % a)
                return 1
            try:
                os.makedirs(p, exist_ok=True) if parents else os.mkdir(p)
            except OSError as e:
                err.append("mkdir: %s\n" % e)
                return 1
        return 0
    if name == "rm":
        force = "-f" in args
        for a in [a for a in args if a != "-f"]:
            p = device_path(settings, a)
            try:
                os.remove(p)
            except (OSError, TypeError) as e:
                if not force:
                    err.append("rm: %s\n" % e)
                    return 1
        return 0
    if name == "echo":
        out.append(" ".join(args) + "\n")
        return 0
    if name == "orvale-saveconfig":
        if len(args) != 2:
            err.append("usage: orvale-saveconfig NAME ZIPFILE\n")
            return 2
        container, target = args
        if container not in settings.configs:
            err.append("orvale-saveconfig: no configuration for %s\n" % container)
            return 1
        p = device_path(settings, target)
        if p is None or not os.path.isdir(os.path.dirname(p)):
            err.append("orvale-saveconfig: cannot write %s\n" % target)
            return 1
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            z.writestr("%s/configuration.json" % container, json.dumps(settings.configs[container]))
        with open(p, "wb") as f:
            f.write(buf.getvalue())
        return 0
    err.append("%s: command not found\n" % name)
    return 127


class _Server(asyncssh.SSHServer):
    def __init__(self, settings):
        self._s = settings
        self._peer = "?"

    def connection_made(self, conn):
        self._peer = "%s:%s" % conn.get_extra_info("peername")[:2]
        self._s.log("connection from %s" % self._peer)

    def connection_lost(self, exc):
        self._s.log("connection from %s closed" % self._peer)

    def begin_auth(self, username):
        # No further authentication: the "none" method logs in.
        if username != self._s.user:
            self._s.log("login as %r refused" % username)
            return True
        return False

    def password_auth_supported(self):
        return False

    def public_key_auth_supported(self):
        return False

    def server_requested(self, listen_host, listen_port):
        return self._answer_forward(listen_host, listen_port)

    async def _answer_forward(self, host, port):
        if self._s.forward_delay > 0:
            await asyncio.sleep(self._s.forward_delay)
        if host in self._s.refuse:
            self._s.log("forwarding %s:%d refused" % (host, port))
            return False
        self._s.log("forwarding %s:%d" % (host, port))
        return True


async def _process(settings, process):
    command = process.command or ""
    settings.log("exec %s" % command)
    status, out, err = await asyncio.get_running_loop().run_in_executor(None, run_command, settings, command)
    process.stdout.write(out)
    process.stderr.write(err)
    process.exit(status)


class SshDevice:
    """Runs the server on its own asyncio loop in a thread (or in the caller's loop via serve())."""

    def __init__(self, host, port, host_key, settings):
        self.host, self.port, self.host_key, self.settings = host, port, host_key, settings
        self._loop = None
        self._thread = None
        self._server = None
        self.ready = threading.Event()

    async def serve(self):
        if not os.path.exists(self.host_key):
            key = asyncssh.generate_private_key("ssh-ed25519")
            key.write_private_key(self.host_key)
        os.makedirs(self.settings.root, exist_ok=True)
        s = self.settings
        self._server = await asyncssh.create_server(
            lambda: _Server(s), self.host, self.port, server_host_keys=[self.host_key],
            process_factory=lambda p: _process(s, p),
            sftp_factory=lambda chan: asyncssh.SFTPServer(chan, chroot=s.root.encode()),
            allow_scp=False, keepalive_interval=0,
            # asyncssh does not reuse by default, so a restart would wait out its last TIME_WAIT.
            reuse_address=True)
        self.port = self._server.sockets[0].getsockname()[1]
        self.settings.log("listening on %s:%d" % (self.host, self.port))
        self.ready.set()

    def start(self):
        def run():
            self._loop = asyncio.new_event_loop()
            asyncio.set_event_loop(self._loop)
            self._loop.run_until_complete(self.serve())
            self._loop.run_forever()
        self._thread = threading.Thread(target=run, name="ssh-device", daemon=True)
        self._thread.start()
        self.ready.wait(10)

    def stop(self):
        if self._loop and self._server:
            async def close():
                self._server.close()
                await self._server.wait_closed()
            asyncio.run_coroutine_threadsafe(close(), self._loop).result(5)
            self._loop.call_soon_threadsafe(self._loop.stop)
            self._thread.join(5)


def parse_args(argv):
    p = argparse.ArgumentParser(prog="ssh_device.py", description=__doc__.splitlines()[0])
    p.add_argument("--listen", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    p.add_argument("--port", type=int, default=0, help="port (default 0: any free port)")
    p.add_argument("--host-key", required=True, help="host key file; an ed25519 key is made when missing")
    p.add_argument("--root", required=True, help="folder standing for the device's file system")
    p.add_argument("--refuse-forward", action="append", default=[], metavar="ADDR",
                   help="refuse forwarding requests for this listening address (repeatable)")
    p.add_argument("--forward-delay", type=float, default=0.0,
                   help="seconds before each forwarding request is answered")
    p.add_argument("--profile", help="device profile whose 'configuration' documents orvale-saveconfig packs")
    p.add_argument("--ready-file", help='write {"port": N, "pid": N} here once listening')
    return p.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    configs = {}
    if args.profile:
        with open(args.profile, encoding="utf-8") as f:
            configs = {k: v.get("configuration", {}) for k, v in json.load(f).get("configuration", {}).items()}
    settings = Settings(os.path.abspath(args.root), args.refuse_forward, args.forward_delay, configs)
    device = SshDevice(args.listen, args.port, args.host_key, settings)

    async def run():
        stop = asyncio.Event()
        loop = asyncio.get_running_loop()
        for sig in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(sig, stop.set)
        await device.serve()
        if args.ready_file:
            tmp = args.ready_file + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump({"port": device.port, "pid": os.getpid()}, f)
            os.replace(tmp, args.ready_file)
        await stop.wait()
        _out("stopping")
        device._server.close()
        await device._server.wait_closed()

    asyncio.run(run())
    return 0


if __name__ == "__main__":
    sys.exit(main())
