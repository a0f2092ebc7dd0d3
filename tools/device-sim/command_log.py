"""Append-only log of the commands the device received, for tests to read."""

import json
import threading
import time

from payload import wire_text


class CommandLog:
    """One JSON line per received command, flushed at once."""

    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8") if path else None
        self._lock = threading.Lock()

    def write(self, topic, raw):
        if not self._file:
            return
        line = json.dumps({"topic": topic, "payload": wire_text(raw),
                           "payload_hex": raw.hex(), "time": round(time.time(), 3)},
                          ensure_ascii=False)
        with self._lock:
            self._file.write(line + "\n")
            self._file.flush()

    def close(self):
        if self._file:
            with self._lock:
                self._file.close()
                self._file = None
