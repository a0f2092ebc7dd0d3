"""What the device does with each command the launcher sends."""

import base64
import binascii
import threading

from payload import json_bytes, launcher_bytes, parse_json, resolve

COMMANDS = ("install", "start", "stop", "remove", "screens", "authenticate")


def _wire_bytes(text):
    try:
        return text.encode("latin-1")
    except UnicodeEncodeError:
        return launcher_bytes(text)


class Commands:
    """Command handlers working on the device's state; `device` publishes."""

    def __init__(self, device, catalog_names, install_step):
        self.device = device
        self.state = device.state
        self.lock = device.lock
        self.out = device.out
        self.catalog_names = set(catalog_names)
        self.install_step = install_step
        self._work = threading.Condition(self.lock)
        self._stopping = threading.Event()

    def start(self):
        threading.Thread(target=self._install_loop, name="install", daemon=True).start()

    def stop(self):
        self._stopping.set()
        with self._work:
            self._work.notify_all()

    def handle(self, command, raw):
        if command not in COMMANDS:
            self.device.error("Unknown command /orvale/%s" % command)
            return
        getattr(self, "_cmd_" + command)(raw)

    def _known(self):
        return self.state.known_names() | self.catalog_names

    def _json(self, raw, command, want):
        try:
            value = parse_json(raw)
        except ValueError:
            value = None
        if not isinstance(value, want):
            kind = "a JSON array" if want is list else "a JSON object"
            self.device.error("Malformed %s command: expected %s" % (command, kind))
            return None
        return value

    def _one_name(self, raw, command):
        value = self._json(raw, command, list)
        if value is None:
            return None
        if len(value) != 1 or not isinstance(value[0], str) or not value[0]:
            self.device.error("Malformed %s command: expected one container name" % command)
            return None
        with self.lock:
            return resolve(value[0], self._known())

    def _cmd_install(self, raw):
        items = self._json(raw, "install", list)
        if items is None:
            return
        if not all(isinstance(i, str) and i.split(":", 1)[0] for i in items):
            self.device.error("Malformed install command: every item must be a name, \":\" and a version")
            return
        with self.lock:
            known = self._known()
            for item in items:
                name, sep, rest = item.partition(":")
                self.state.processing.append(resolve(name, known) + sep + rest)
            self.out("[device] installing %s" % ", ".join(self.state.processing))
            self._work.notify_all()
        self.device.publish_field("processing")

    def _install_loop(self):
        while not self._stopping.is_set():
            with self._work:
                while not self.state.processing and not self._stopping.is_set():
                    self._work.wait()
            if self._stopping.wait(self.install_step):
                return
            with self.lock:
                if not self.state.processing:
                    continue
                item = self.state.processing.pop(0)
                name = item.split(":", 1)[0]
                if name not in self.state.installed:
                    self.state.installed.append(name)
                self.out("[device] installed %s" % item)
            self.device.publish_field("processing")
            self.device.publish_field("installed")

    def _cmd_start(self, raw):
        name = self._one_name(raw, "start")
        if name is None:
            return
        with self.lock:
            problem = None
            if name not in self.state.installed:
                problem = "Cannot start %s: it is not installed" % name
            elif name not in self.state.running:
                self.state.running.append(name)
        if problem:
            self.device.error(problem)
        else:
            self.device.publish_field("running")

    def _cmd_stop(self, raw):
        name = self._one_name(raw, "stop")
        if name is None:
            return
        with self.lock:
            problem = None
            if name in self.state.locked:
                problem = "Cannot stop %s: it is locked" % name
            elif name not in self.state.running:
                problem = "Cannot stop %s: it is not running" % name
            else:
                self.state.running.remove(name)
        if problem:
            self.device.error(problem)
        else:
            self.device.publish_field("running")

    def _cmd_remove(self, raw):
        name = self._one_name(raw, "remove")
        if name is None:
            return
        with self.lock:
            problem = None
            was_running = name in self.state.running
            if name in self.state.locked:
                problem = "Cannot remove %s: it is locked" % name
            elif name not in self.state.installed:
                problem = "Cannot remove %s: it is not installed" % name
            else:
                self.state.installed.remove(name)
                if was_running:
                    self.state.running.remove(name)
        if problem:
            self.device.error(problem)
            return
        self.device.publish_field("installed")
        if was_running:
            self.device.publish_field("running")

    def _cmd_screens(self, raw):
        value = self._json(raw, "screens", dict)
        if value is None:
            return
        if not value or not all(isinstance(v, str) for v in value.values()):
            self.device.error("Malformed screens command: expected container name → screen name")
            return
        problems = []
        with self.lock:
            known = self._known()
            screens = set(self.state.screens_available)
            for wire_name, wire_screen in value.items():
                name = resolve(wire_name, known)
                screen = resolve(wire_screen, screens) if wire_screen else ""
                if name not in self.state.installed:
                    problems.append("Cannot set the screen of %s: it is not installed" % name)
                elif screen and screen not in screens:
                    problems.append("Unknown screen %s" % screen)
                else:
                    self.state.screens_settings[name] = screen
        if problems:
            self.device.error(*problems)
        self.device.publish_field("screens_settings")

    def _cmd_authenticate(self, raw):
        value = self._json(raw, "authenticate", dict)
        ok = False
        if value is not None:
            user, pwd, ip = value.get("user"), value.get("pwd"), value.get("ip", "")
            if not isinstance(user, str) or not isinstance(pwd, str) or not isinstance(ip, str):
                self.device.error("Malformed authenticate command: user, pwd and ip must be texts")
            else:
                try:
                    token = base64.b64decode(pwd.encode("ascii"), validate=True)
                except (UnicodeEncodeError, binascii.Error):
                    token = None
                    self.out("[device] login token is not Base64")
                if token is not None:
                    ok = self.state.credentials.check(_wire_bytes(user), token)
                self.out("[device] login of %r from %r: %s" % (user, ip, "accepted" if ok else "refused"))
        # Not retained: the retained answer stays false, so each session logs in itself.
        self.device.publish("/orvale/_authenticate", json_bytes({"authenticated": ok}), retain=False)

    def configuration_write(self, topic, raw):
        with self.lock:
            stored = self.state.apply_topic(topic, raw)
        if not stored:
            self.device.error("Malformed configuration on %s: expected a JSON object" % topic)
