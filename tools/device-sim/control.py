"""The simulator's own control topic, for tests and demos to steer the device."""

import json

from device_profile import APIDOCS_PREFIX, CONFIG_PREFIX, TOPIC_FIELDS
from payload import json_bytes, text_bytes, wire_text

CONTROL_TOPIC = "/sim/control"
CONTROL_REPLY_TOPIC = "/sim/control/reply"


class Control:
    def __init__(self, device, commands):
        self.device = device
        self.commands = commands
        self.state = device.state
        self.out = device.out

    def handle(self, raw):
        self.out("[control] %s" % wire_text(raw))
        try:
            command = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            command = None
        if not isinstance(command, dict):
            self._reply(None, ["control command must be a JSON object"])
            return
        problems = []
        disconnect = None
        for key, value in command.items():
            if key in ("id", "reconnect_after"):
                continue
            if key == "disconnect":
                after = command.get("reconnect_after", 2.0)
                if isinstance(after, bool) or not isinstance(after, (int, float)) or after < 0:
                    problems.append("reconnect_after: expected a number >= 0")
                elif value:
                    disconnect = float(after)
                continue
            handler = getattr(self, "_ctl_" + key, None)
            if handler is None:
                problems.append("unknown control key %s" % key)
                continue
            try:
                handler(value)
            except (TypeError, ValueError, KeyError) as e:
                problems.append("%s: %s" % (key, e))
        for problem in problems:
            self.out("[control] %s" % problem)
        self._reply(command.get("id"), problems)
        if disconnect is not None:
            self.device.leave_for(disconnect)

    def _reply(self, ident, problems):
        self.device.publish(CONTROL_REPLY_TOPIC, json.dumps(
            {"id": ident, "ok": not problems, "errors": problems}), retain=False)

    def _ctl_errors(self, value):
        if not isinstance(value, list):
            raise TypeError("expected an array")
        self.device.publish("/orvale/_errors", json_bytes(value), retain=False)

    def _ctl_online(self, value):
        if not isinstance(value, bool):
            raise TypeError("expected a boolean")
        with self.device.lock:
            self.state.online = value
        self.device.publish_field("online")

    def _set_text(self, field, value):
        if not isinstance(value, str):
            raise TypeError("expected a text")
        with self.device.lock:
            setattr(self.state, field, value)
        self.device.publish_field(field)

    def _ctl_arch(self, value):
        self._set_text("arch", value)

    def _ctl_version(self, value):
        self._set_text("version", value)

    def _ctl_install_step_seconds(self, value):
        if isinstance(value, bool) or not isinstance(value, (int, float)) or value < 0:
            raise ValueError("expected a number >= 0")
        self.commands.install_step = float(value)

    def _ctl_republish(self, value):
        if value:
            self.device.publish_all()

    def _ctl_set(self, value):
        for item in value if isinstance(value, list) else [value]:
            if not isinstance(item, dict):
                raise TypeError("expected an object")
            topic = item["topic"]
            if not isinstance(topic, str) or not topic:
                raise TypeError("topic must be a text")
            if "payload_hex" in item:
                raw = bytes.fromhex(item["payload_hex"])
            elif "payload" not in item:
                raise KeyError("payload or payload_hex")
            elif isinstance(item["payload"], str):
                raw = text_bytes(item["payload"])
            else:
                raw = json_bytes(item["payload"])
            retain = bool(item.get("retain", True))
            qos = item.get("qos", 1)
            if qos not in (0, 1, 2) or isinstance(qos, bool):
                raise ValueError("qos must be 0, 1 or 2")
            if retain:
                with self.device.lock:
                    followed = self.state.apply_topic(topic, raw)
                if not followed and (topic in TOPIC_FIELDS or topic.startswith((CONFIG_PREFIX, APIDOCS_PREFIX))):
                    self.out("[control] %s published as given; device state unchanged" % topic)
            self.device.publish(topic, raw, retain=retain, qos=qos)
