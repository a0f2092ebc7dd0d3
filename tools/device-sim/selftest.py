#!/usr/bin/python3
"""Runs the device simulator against a real mosquitto broker and checks it
from the outside, the way the launcher talks to a device."""

import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

import paho.mqtt.client as mqtt

sys.dont_write_bytecode = True  # keep the source tree clean
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from device_profile import DeviceState  # noqa: E402
from payload import launcher_bytes, resolve  # noqa: E402

PLACEHOLDER = "http://registry.orvale.example"
TOKEN = "s3cret-tökén"
OMEGA = "Ωmega-viewer"

PROFILE = {
    "arch": "arm64",
    "version": "3.1.0",
    "capabilities": ["gpio", "camera"],
    "ip": {"eth0": "192.168.10.20"},
    "online": False,
    "installed": ["orvale-base", "orvale-alpha", "orvale-beta"],
    "running": ["orvale-base", "orvale-beta"],
    "locked": ["orvale-base"],
    "screens_available": ["HDMI-1", "DSI-1"],
    "screens_settings": {},
    "replication": "stopped",
    "replication_source": "",
    "replication_enabled": "false",
    "configuration": {"orvale-alpha": {
        "configuration": {"port": 8080, "mode": "auto"},
        "schema": {"type": "object", "properties": {
            "port": {"type": "integer", "minimum": 1, "maximum": 65535},
            "mode": {"type": "string", "enum": ["auto", "manual"]}}},
    }},
    "apidocs": {"orvale-alpha": {"REST": "# REST\nGET /status"}},
    "auth": {"user": "admin", "token": TOKEN},
}

CATALOG = {
    "orvale-alpha": {"description": "Alpha", "arch": ["arm64"], "dependencies.mandatory": [],
                     "dependencies.recommended": [], "categories": [], "conflicts": [], "capabilities": [],
                     "arch.specific": {"arm64": {"public": True, "size": 1000, "versions": ["1.0"],
                                                 "additionalterms": {
                                                     "Codec": PLACEHOLDER + "/terms/codec-patents.txt"}}}},
    OMEGA: {"description": "Viewer", "arch": ["arm64"], "dependencies.mandatory": [],
            "dependencies.recommended": [], "categories": [], "conflicts": [], "capabilities": [],
            "arch.specific": {"arm64": {"size": 1, "versions": ["2.0"], "additionalterms": {}}}},
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("nothing listens on port %d" % port)


class Observer:
    """A launcher-like client: MQTT 3.1.1, clean session, reads payloads as Latin-1."""

    def __init__(self, port, topics):
        self.messages = []
        self.cond = threading.Condition()
        self.client = mqtt.Client(client_id="", clean_session=True, protocol=mqtt.MQTTv311)
        self.client.on_message = self._on_message
        subscribed = threading.Event()
        self.client.on_connect = lambda c, u, f, rc: c.subscribe([(t, 1) for t in topics])
        self.client.on_subscribe = lambda *a: subscribed.set()
        self.client.connect("127.0.0.1", port, keepalive=10)
        self.client.loop_start()
        if not subscribed.wait(10):
            raise RuntimeError("observer not subscribed")

    def _on_message(self, client, userdata, msg):
        with self.cond:
            self.messages.append((msg.topic, msg.payload, bool(msg.retain)))
            self.cond.notify_all()

    def mark(self):
        with self.cond:
            return len(self.messages)

    def wait(self, topic, test=lambda value: True, since=0, timeout=10.0):
        """First message on `topic` after index `since` whose decoded value passes `test`."""
        deadline = time.monotonic() + timeout
        index = since
        with self.cond:
            while True:
                while index < len(self.messages):
                    t, raw, retain = self.messages[index]
                    index += 1
                    if t == topic:
                        value = decode(t, raw)
                        if test(value):
                            return value, retain
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("no matching message on %s; got: %s" % (
                        topic, [(t, r) for t, r, _ in self.messages[since:] if t == topic]))
                self.cond.wait(left)

    def send(self, topic, raw, retain=False):
        self.client.publish(topic, raw, qos=2, retain=retain).wait_for_publish(5)

    def stop(self):
        self.client.disconnect()
        self.client.loop_stop()


PLAIN_TOPICS = {"/orvale/_arch", "/orvale/_version", "/orvale/_replication",
                "/orvale/_replication_source", "/orvale/_replication_enabled"}


def decode(topic, raw):
    """What the launcher makes of a payload: bytes as Latin-1, then JSON unless plain text."""
    text = raw.decode("latin-1")
    if topic in PLAIN_TOPICS:
        return text
    try:
        return json.loads(text)
    except ValueError:
        return text


def send_json(value):
    return launcher_bytes(json.dumps(value, ensure_ascii=False, separators=(",", ":")))


class Env:
    pass


ENV = Env()


def setUpModule():
    ENV.dir = tempfile.mkdtemp(prefix="device-sim-selftest-")
    ENV.port = free_port()
    conf = os.path.join(ENV.dir, "mosquitto.conf")
    with open(conf, "w") as f:
        f.write("listener %d 127.0.0.1\nallow_anonymous true\npersistence false\n"
                "log_dest stderr\nlog_type all\n" % ENV.port)
    ENV.broker_log = open(os.path.join(ENV.dir, "mosquitto.log"), "w")
    ENV.broker = subprocess.Popen(["mosquitto", "-c", conf], stdout=ENV.broker_log, stderr=subprocess.STDOUT)
    wait_port(ENV.port)

    # Left over from an earlier run on the same broker: must not reach the new device's state.
    stale = mqtt.Client(client_id="", clean_session=True)
    stale.connect("127.0.0.1", ENV.port)
    stale.loop_start()
    stale.publish("/orvale/_apidocs/stale-container", b'{"Old":"x"}', qos=1, retain=True).wait_for_publish(5)
    stale.publish("/orvale/install", b'["ghost:1.0"]', qos=1, retain=True).wait_for_publish(5)
    stale.disconnect()
    stale.loop_stop()

    for name, doc in (("profile.json", PROFILE), ("data.json", CATALOG), ("bundle.json", [])):
        with open(os.path.join(ENV.dir, name), "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False)
    ENV.log = os.path.join(ENV.dir, "commands.jsonl")
    ENV.ready = os.path.join(ENV.dir, "ready.json")
    ENV.sim_out = open(os.path.join(ENV.dir, "sim.out"), "w")
    ENV.sim = subprocess.Popen(
        ["/usr/bin/python3", os.path.join(HERE, "device_sim.py"), "--mqtt-port", str(ENV.port),
         "--profile", os.path.join(ENV.dir, "profile.json"), "--registry-port", "0",
         "--catalog", os.path.join(ENV.dir, "data.json"), "--bundles", os.path.join(ENV.dir, "bundle.json"),
         "--rewrite-base", "--build-number", "42-test", "--log", ENV.log, "--ready-file", ENV.ready,
         "--install-step-seconds", "0.4"],
        stdout=ENV.sim_out, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 20
    while not os.path.exists(ENV.ready):
        if ENV.sim.poll() is not None or time.monotonic() > deadline:
            tearDownModule()
            raise RuntimeError("simulator did not get ready")
        time.sleep(0.05)
    with open(ENV.ready) as f:
        ENV.info = json.load(f)
    ENV.obs = Observer(ENV.port, ["/orvale/#", "/sim/control/reply"])
    # The retained state was queued to us before this reply.
    control({"id": "sync"})


def tearDownModule():
    if getattr(ENV, "obs", None):
        ENV.obs.stop()
    if getattr(ENV, "sim", None) and ENV.sim.poll() is None:
        ENV.sim.terminate()
        try:
            ENV.sim.wait(10)
        except subprocess.TimeoutExpired:
            ENV.sim.kill()
    ENV.broker.terminate()
    ENV.broker.wait(10)
    ENV.sim_out.close() if getattr(ENV, "sim_out", None) else None
    ENV.broker_log.close()
    if os.environ.get("DEVICE_SIM_KEEP"):
        print("selftest files kept in", ENV.dir)
    else:
        shutil.rmtree(ENV.dir, ignore_errors=True)


def control(command, since=None):
    command = dict(command, id=command.get("id", time.monotonic()))
    since = ENV.obs.mark() if since is None else since
    ENV.obs.send("/sim/control", json.dumps(command).encode())
    reply, _ = ENV.obs.wait("/sim/control/reply", lambda v: v.get("id") == command["id"], since)
    return reply


def log_lines():
    with open(ENV.log, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


class PayloadCodec(unittest.TestCase):
    def test_launcher_bytes(self):
        cases = [
            ("plain", b"plain"),
            ("café", b"caf\xe9"),
            ("Ω", b"\xa9\x03"),
            ("中", b"\x2d\x4e"),
            ("😀", b"\x3d\xd8\x00\xde"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(launcher_bytes(text), expected)

    def test_resolve_two_byte_names(self):
        known = {OMEGA, "café"}
        self.assertEqual(resolve(launcher_bytes(OMEGA).decode("latin-1"), known), OMEGA)
        self.assertEqual(resolve("café", known), "café")
        self.assertEqual(resolve("unknown", known), "unknown")

    def test_demo_profile_loads(self):
        state = DeviceState.load(os.path.join(HERE, "profiles", "demo.json"))
        self.assertTrue(state.arch)
        self.assertTrue(set(state.running) <= set(state.installed))
        self.assertTrue(set(state.locked) <= set(state.installed))


class RetainedState(unittest.TestCase):
    def test_state_topics(self):
        obs = ENV.obs
        expected = {
            "/orvale/_arch": "arm64",
            "/orvale/_version": "3.1.0",
            "/orvale/_capabilities": ["gpio", "camera"],
            "/orvale/_ip": {"eth0": "192.168.10.20"},
            "/orvale/_online": {"online": False},
            "/orvale/_locked": ["orvale-base"],
            "/orvale/_screens_available": ["HDMI-1", "DSI-1"],
            "/orvale/_screens_settings": {},
            "/orvale/_replication": "stopped",
            "/orvale/_replication_enabled": "false",
            "/orvale/_authenticate": {"authenticated": False},
            "/orvale/_processing": [],
            "/orvale/_configuration/orvale-alpha/configuration": {"port": 8080, "mode": "auto"},
            "/orvale/_configuration/orvale-alpha/schema": PROFILE["configuration"]["orvale-alpha"]["schema"],
            "/orvale/_apidocs/orvale-alpha": {"REST": "# REST\nGET /status"},
        }
        for topic, value in expected.items():
            with self.subTest(topic=topic):
                got, retain = obs.wait(topic)
                self.assertEqual(got, value)
                self.assertTrue(retain)
        installed, _ = obs.wait("/orvale/_installed")
        self.assertIn("orvale-alpha", installed)

    def test_stale_retained_cleared(self):
        ENV.obs.wait("/orvale/_arch")
        topics = {t for t, _, _ in ENV.obs.messages}
        self.assertNotIn("/orvale/_apidocs/stale-container", topics)
        self.assertFalse(any("ghost" in e for e in log_lines_or_empty()))


def log_lines_or_empty():
    try:
        return [l["payload"] for l in log_lines()]
    except FileNotFoundError:
        return []


class Commands(unittest.TestCase):
    def test_install_processing_then_installed(self):
        obs = ENV.obs
        since = obs.mark()
        items = ["orvale-gamma:1.2.0", OMEGA + ":2.0", "café-tool:0.1"]
        obs.send("/orvale/install", send_json(items))
        processing, retain = obs.wait("/orvale/_processing", lambda v: len(v) == 3, since)
        self.assertEqual(processing, items)
        self.assertTrue(retain is False)  # live forward to an existing subscriber
        obs.wait("/orvale/_processing", lambda v: v == items[1:], since)
        obs.wait("/orvale/_installed", lambda v: "orvale-gamma" in v and OMEGA not in v, since)
        obs.wait("/orvale/_processing", lambda v: v == [], since, timeout=5)
        installed, _ = obs.wait("/orvale/_installed", lambda v: "café-tool" in v, since)
        self.assertIn(OMEGA, installed)
        self.assertEqual(installed.count("orvale-gamma"), 1)

        line = [l for l in log_lines() if l["topic"] == "/orvale/install"][-1]
        self.assertEqual(line["payload_hex"], send_json(items).hex())

    def test_authenticate(self):
        obs = ENV.obs
        cases = [
            ("admin", "wrong", False),
            ("admin", "", False),
            ("Admin", TOKEN, False),
            ("admin", TOKEN, True),
        ]
        for user, token, accepted in cases:
            with self.subTest(user=user, token=token):
                since = obs.mark()
                pwd = base64.b64encode(token.encode("utf-8")).decode("ascii")
                obs.send("/orvale/authenticate", send_json({"user": user, "pwd": pwd, "ip": "127.0.0.1"}))
                answer, retain = obs.wait("/orvale/_authenticate", since=since)
                self.assertEqual(answer, {"authenticated": accepted})
                self.assertFalse(retain)

    def test_refused_and_malformed_commands_answer_errors(self):
        obs = ENV.obs
        cases = [
            ("/orvale/install", b"not json", "install"),
            ("/orvale/install", send_json({"a": 1}), "install"),
            ("/orvale/start", send_json(["a", "b"]), "start"),
            ("/orvale/reboot", send_json([]), "reboot"),
            ("/orvale/start", send_json(["not-installed"]), "not-installed"),
            ("/orvale/stop", send_json(["orvale-base"]), "locked"),
            ("/orvale/remove", send_json(["orvale-base"]), "locked"),
            ("/orvale/screens", send_json({"orvale-alpha": "VGA-9"}), "VGA-9"),
            ("/orvale/authenticate", b"[]", "authenticate"),
            ("/orvale/_configuration/orvale-alpha/configuration", b"[1]", "orvale-alpha"),
        ]
        for topic, raw, word in cases:
            with self.subTest(topic=topic, payload=raw):
                since = obs.mark()
                obs.send(topic, raw)
                errors, retain = obs.wait("/orvale/_errors", since=since)
                self.assertIsInstance(errors, list)
                self.assertTrue(errors and all(isinstance(e, str) for e in errors))
                self.assertIn(word, " ".join(errors))
                self.assertFalse(retain)
        installed, _ = obs.wait("/orvale/_installed")
        self.assertIn("orvale-base", installed)

    def test_start_stop_screens_remove(self):
        obs = ENV.obs
        since = obs.mark()
        obs.send("/orvale/start", send_json(["orvale-alpha"]))
        obs.wait("/orvale/_running", lambda v: "orvale-alpha" in v, since)
        obs.send("/orvale/stop", send_json(["orvale-alpha"]))
        obs.wait("/orvale/_running", lambda v: "orvale-alpha" not in v, since)
        obs.send("/orvale/screens", send_json({"orvale-beta": "DSI-1"}))
        settings, _ = obs.wait("/orvale/_screens_settings", lambda v: bool(v), since)
        self.assertEqual(settings, {"orvale-beta": "DSI-1"})
        obs.send("/orvale/remove", send_json(["orvale-beta"]))
        obs.wait("/orvale/_installed", lambda v: "orvale-beta" not in v, since)
        obs.wait("/orvale/_running", lambda v: "orvale-beta" not in v and "orvale-base" in v, since)

    def test_configuration_write_is_logged(self):
        doc = {"port": 9090, "mode": "manual", "note": "prêt"}
        raw = send_json(doc)
        ENV.obs.send("/orvale/_configuration/orvale-alpha/configuration", raw, retain=True)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            lines = [l for l in log_lines() if l["payload_hex"] == raw.hex()]
            if lines:
                break
            time.sleep(0.05)
        self.assertEqual(lines[0]["topic"], "/orvale/_configuration/orvale-alpha/configuration")
        self.assertEqual(json.loads(lines[0]["payload"]), doc)


class Control(unittest.TestCase):
    def test_errors_online_set_and_unknown(self):
        obs = ENV.obs
        since = obs.mark()
        reply = control({"errors": ["Disk full", "Überhitzung"]}, since)
        self.assertTrue(reply["ok"])
        errors, _ = obs.wait("/orvale/_errors", since=since)
        self.assertEqual(errors, ["Disk full", "Überhitzung"])

        control({"online": True}, since)
        obs.wait("/orvale/_online", lambda v: v == {"online": True}, since)
        control({"set": {"topic": "/orvale/_capabilities", "payload": ["gpio"]}}, since)
        obs.wait("/orvale/_capabilities", lambda v: v == ["gpio"], since)
        # A retained value set on a state topic becomes the device's state.
        installed, _ = obs.wait("/orvale/_installed")
        control({"set": {"topic": "/orvale/_installed", "payload": installed + ["orvale-delta"]}}, since)
        obs.send("/orvale/start", send_json(["orvale-delta"]))
        obs.wait("/orvale/_running", lambda v: "orvale-delta" in v, since)
        control({"set": {"topic": "/orvale/_running", "payload_hex": "7b7b"}}, since)
        obs.wait("/orvale/_running", lambda v: v == "{{", since)

        reply = control({"explode": True})
        self.assertFalse(reply["ok"])
        self.assertIn("explode", reply["errors"][0])

    def test_zz_disconnect_and_come_back(self):
        obs = ENV.obs
        since = obs.mark()
        control({"disconnect": True, "reconnect_after": 0.3}, since)
        # Coming back republishes the state.
        obs.wait("/orvale/_arch", since=since, timeout=15)
        self.assertTrue(control({})["ok"])


class Registry(unittest.TestCase):
    def get(self, path):
        url = "http://127.0.0.1:%d%s" % (ENV.info["registry_port"], path)
        with urllib.request.urlopen(url, timeout=5) as r:
            return r.status, r.headers.get("Content-Type"), r.read().decode("utf-8")

    def test_documents(self):
        base = "http://127.0.0.1:%d" % ENV.info["registry_port"]
        status, ctype, body = self.get("/version.json")
        self.assertEqual((status, json.loads(body)), (200, {"build_number": "42-test"}))
        self.assertIn("charset=utf-8", ctype)
        _, _, body = self.get("/data.json")
        catalog = json.loads(body)
        self.assertEqual(list(catalog), list(CATALOG))
        self.assertEqual(catalog["orvale-alpha"]["arch.specific"]["arm64"]["additionalterms"]["Codec"],
                         base + "/terms/codec-patents.txt")
        _, _, body = self.get("/registry.conf")
        self.assertEqual(json.loads(body)["items"][0]["public_data_url"], base + "/data.json")
        status, ctype, body = self.get("/terms/codec-patents.txt")
        self.assertEqual(status, 200)
        self.assertTrue(ctype.startswith("text/plain"))
        self.assertIn("PATENT", body)
        self.assertEqual(json.loads(self.get("/bundle.json")[2]), [])

    def test_not_found(self):
        for path in ("/nope", "/terms/missing.txt", "/terms/../device_sim.py",
                     "/terms/%2e%2e/device_sim.py", "/terms/", "/data.json/x"):
            with self.subTest(path=path):
                with self.assertRaises(urllib.error.HTTPError) as caught:
                    self.get(path)
                self.assertEqual(caught.exception.code, 404)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
