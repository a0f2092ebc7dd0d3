"""Device profile: the state one simulated device starts with."""

import hashlib
import hmac
import json

from payload import json_bytes, launcher_bytes, parse_json, text_bytes, wire_text

LIST_FIELDS = ("capabilities", "installed", "running", "locked", "screens_available")
TEXT_FIELDS = ("arch", "version", "replication", "replication_source", "replication_enabled")

# Topic of each single-value state field and whether its payload is JSON.
STATE_TOPICS = {
    "arch": ("/orvale/_arch", False),
    "version": ("/orvale/_version", False),
    "capabilities": ("/orvale/_capabilities", True),
    "ip": ("/orvale/_ip", True),
    "online": ("/orvale/_online", True),
    "installed": ("/orvale/_installed", True),
    "running": ("/orvale/_running", True),
    "locked": ("/orvale/_locked", True),
    "processing": ("/orvale/_processing", True),
    "screens_available": ("/orvale/_screens_available", True),
    "screens_settings": ("/orvale/_screens_settings", True),
    "replication": ("/orvale/_replication", False),
    "replication_source": ("/orvale/_replication_source", False),
    "replication_enabled": ("/orvale/_replication_enabled", False),
    "authenticated": ("/orvale/_authenticate", True),
}
TOPIC_FIELDS = {topic: field for field, (topic, _) in STATE_TOPICS.items()}

CONFIG_PREFIX = "/orvale/_configuration/"
APIDOCS_PREFIX = "/orvale/_apidocs/"


class ProfileError(Exception):
    pass


def _texts(value, where):
    if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
        raise ProfileError("%s must be an array of texts" % where)
    return list(value)


def _object(value, where):
    if not isinstance(value, dict):
        raise ProfileError("%s must be an object" % where)
    return value


class Credentials:
    """The one user the device accepts, with its access token or its SHA-256."""

    def __init__(self, auth):
        auth = _object(auth, "auth")
        self.user = auth.get("user")
        if not isinstance(self.user, str):
            raise ProfileError("auth.user must be a text")
        if isinstance(auth.get("token"), str):
            self._digest = hashlib.sha256(auth["token"].encode("utf-8")).digest()
        elif isinstance(auth.get("token_sha256"), str):
            try:
                self._digest = bytes.fromhex(auth["token_sha256"])
            except ValueError:
                raise ProfileError("auth.token_sha256 must be hex")
            if len(self._digest) != 32:
                raise ProfileError("auth.token_sha256 must be 64 hex digits")
        else:
            raise ProfileError("auth needs a text token or token_sha256")

    def check(self, user_bytes, token_bytes):
        """Both comparisons always run, in constant time for equal lengths."""
        user_ok = hmac.compare_digest(launcher_bytes(self.user), user_bytes)
        token_ok = hmac.compare_digest(self._digest, hashlib.sha256(token_bytes).digest())
        return user_ok and token_ok


class DeviceState:
    """Everything the device publishes, as plain Python values."""

    def __init__(self, data):
        data = _object(data, "profile")
        if not isinstance(data.get("arch"), str):
            raise ProfileError("arch must be a text")
        for field in TEXT_FIELDS:
            value = data.get(field, "")
            if not isinstance(value, str):
                raise ProfileError("%s must be a text" % field)
            setattr(self, field, value)
        for field in LIST_FIELDS:
            setattr(self, field, _texts(data.get(field, []), field))
        self.ip = _object(data.get("ip", {}), "ip")
        online = data.get("online", False)
        if not isinstance(online, bool):
            raise ProfileError("online must be a boolean")
        self.online = online
        self.screens_settings = _object(data.get("screens_settings", {}), "screens_settings")
        self.configuration = {}
        for name, docs in _object(data.get("configuration", {}), "configuration").items():
            docs = _object(docs, "configuration." + name)
            self.configuration[name] = {
                kind: _object(doc, "configuration.%s.%s" % (name, kind)) for kind, doc in docs.items()}
        self.apidocs = {}
        for name, docs in _object(data.get("apidocs", {}), "apidocs").items():
            self.apidocs[name] = _object(docs, "apidocs." + name)
        self.credentials = Credentials(data.get("auth", {}))
        self.processing = []
        self.authenticated = False

    @classmethod
    def load(cls, path):
        with open(path, encoding="utf-8") as f:
            try:
                return cls(json.load(f))
            except json.JSONDecodeError as e:
                raise ProfileError("%s: %s" % (path, e))

    def field_payload(self, field):
        topic, is_json = STATE_TOPICS[field]
        value = getattr(self, field)
        if field == "online":
            value = {"online": value}
        elif field == "authenticated":
            value = {"authenticated": value}
        return topic, json_bytes(value) if is_json else text_bytes(value)

    def all_payloads(self):
        """(topic, bytes) of every retained state topic."""
        out = [self.field_payload(field) for field in STATE_TOPICS]
        for name, docs in self.configuration.items():
            for kind, doc in docs.items():
                out.append((CONFIG_PREFIX + name + "/" + kind, json_bytes(doc)))
        for name, docs in self.apidocs.items():
            out.append((APIDOCS_PREFIX + name, json_bytes(docs)))
        return out

    def apply_topic(self, topic, raw):
        """Take over a value published through the control topic.

        Returns True when the state follows the payload; a payload of the wrong
        form leaves the state alone (it is still published as given).
        """
        field = TOPIC_FIELDS.get(topic)
        try:
            if field is not None:
                if not STATE_TOPICS[field][1]:
                    setattr(self, field, wire_text(raw))
                    return True
                value = parse_json(raw)
                if field in ("online", "authenticated"):
                    if not isinstance(value, dict) or not isinstance(value.get(field, False), (bool, type(None))):
                        return False
                    setattr(self, field, bool(value.get(field)))
                elif field in ("ip", "screens_settings"):
                    setattr(self, field, _object(value, field))
                else:
                    setattr(self, field, _texts(value, field))
                return True
            if topic.startswith(CONFIG_PREFIX):
                parts = topic[len(CONFIG_PREFIX):].split("/")
                if len(parts) < 2:
                    return False
                doc = parse_json(raw) if raw else {}
                if not isinstance(doc, dict):
                    return False
                if not doc:
                    self.configuration.pop(parts[0], None)
                else:
                    self.configuration.setdefault(parts[0], {})[parts[1]] = doc
                return True
            if topic.startswith(APIDOCS_PREFIX):
                name = topic[len(APIDOCS_PREFIX):].split("/")[-1]
                doc = parse_json(raw) if raw else {}
                if not isinstance(doc, dict):
                    return False
                if doc:
                    self.apidocs[name] = doc
                else:
                    self.apidocs.pop(name, None)
                return True
        except (ValueError, ProfileError):
            return False
        return False

    def known_names(self):
        names = set(self.installed) | set(self.running) | set(self.locked)
        names |= set(self.configuration) | set(self.apidocs) | set(self.screens_settings)
        return names
