"""The device's connection to the broker: state publication and message dispatch."""

import os
import threading
import time
import uuid

import paho.mqtt.client as mqtt
from paho.mqtt.subscribeoptions import SubscribeOptions

from commands import Commands
from control import CONTROL_TOPIC, Control
from device_profile import CONFIG_PREFIX
from payload import json_bytes, wire_text

SETUP_TIMEOUT = 10.0


class SetupAborted(Exception):
    pass


class Device:
    def __init__(self, state, host, port, command_log, catalog_names=(), install_step=1.5,
                 clear_retained=True, out=print):
        self.state = state
        self.host = host
        self.port = port
        self.command_log = command_log
        self.clear_retained = clear_retained
        self.out = out
        self.lock = threading.RLock()
        self.ready = threading.Event()
        self.commands = Commands(self, catalog_names, install_step)
        self.control = Control(self, self.commands)
        self._stopping = threading.Event()
        self._cond = threading.Condition()
        self._connected = False
        self._generation = 0
        self._acked = set()
        self._markers = set()
        self._scanning = False
        self._seen_retained = set()
        client_id = "orvale-device-sim-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self._sync_topic = "/sim/%s/sync" % client_id
        # MQTT 5 for "no local": our own publications must not come back as commands.
        self.client = mqtt.Client(client_id=client_id, protocol=mqtt.MQTTv5)
        self.client.reconnect_delay_set(1, 5)
        self.client.on_connect = self._on_connect
        self.client.on_disconnect = self._on_disconnect
        self.client.on_subscribe = self._on_subscribe
        self.client.on_unsubscribe = self._on_unsubscribe
        self.client.on_publish = self._on_publish
        self.client.on_message = self._on_message

    # ---- life cycle -------------------------------------------------------

    def start(self):
        self.client.connect_async(self.host, self.port, keepalive=10, clean_start=True)
        self.client.loop_start()
        self.commands.start()
        threading.Thread(target=self._setup_loop, name="setup", daemon=True).start()

    def stop(self):
        self._stopping.set()
        self.commands.stop()
        with self._cond:
            self._cond.notify_all()
        self.client.disconnect()
        self.client.loop_stop()

    def leave_for(self, seconds):
        """Drop the broker connection and come back after `seconds`."""
        self.out("[control] leaving the broker for %.1f s" % seconds)
        self.client.disconnect()

        def back():
            if self._stopping.wait(seconds):
                return
            self.client.loop_stop()
            self.client.connect_async(self.host, self.port, keepalive=10, clean_start=True)
            self.client.loop_start()

        threading.Thread(target=back, name="reconnect", daemon=True).start()

    def _on_connect(self, client, userdata, flags, reason, properties=None):
        if reason != 0:
            self.out("[mqtt] connection refused: %s" % reason)
            return
        self.out("[mqtt] connected to %s:%d" % (self.host, self.port))
        with self._cond:
            self._connected = True
            self._generation += 1
            self._cond.notify_all()

    def _on_disconnect(self, client, userdata, reason, properties=None):
        self.out("[mqtt] disconnected (%s)" % reason)
        with self._cond:
            self._connected = False
            self._generation += 1
            self._cond.notify_all()

    def _on_subscribe(self, client, userdata, mid, reasons, properties=None):
        failed = [r for r in reasons if r.value >= 0x80]
        if failed:
            self.out("[mqtt] subscription refused: %s" % failed)
        self._ack(mid)

    def _on_unsubscribe(self, client, userdata, mid, properties=None, reasons=None):
        self._ack(mid)

    def _on_publish(self, client, userdata, mid):
        with self._cond:
            self._cond.notify_all()

    def _ack(self, mid):
        with self._cond:
            self._acked.add(mid)
            self._cond.notify_all()

    # ---- bringing a connection up -------------------------------------------

    def _wait(self, generation, test):
        deadline = time.monotonic() + SETUP_TIMEOUT
        with self._cond:
            while not test():
                left = deadline - time.monotonic()
                if self._generation != generation or self._stopping.is_set() or left <= 0:
                    raise SetupAborted()
                self._cond.wait(left)

    def _wait_ack(self, generation, result):
        rc, mid = result
        if rc != mqtt.MQTT_ERR_SUCCESS:
            raise SetupAborted()
        self._wait(generation, lambda: mid in self._acked)

    def _setup_loop(self):
        while not self._stopping.is_set():
            with self._cond:
                while not self._connected and not self._stopping.is_set():
                    self._cond.wait()
                generation = self._generation
            if self._stopping.is_set():
                return
            try:
                self._setup(generation)
            except SetupAborted:
                self.out("[mqtt] setup interrupted, starting it again")
                time.sleep(0.2)
                continue
            self.out("[mqtt] device ready")
            self.ready.set()
            with self._cond:
                while self._generation == generation and not self._stopping.is_set():
                    self._cond.wait()

    def _scan_retained(self, generation):
        """Topics under /orvale/ that the broker holds retained messages for."""
        self._wait_ack(generation, self.client.subscribe([("/orvale/#", 0), (self._sync_topic, 0)]))
        marker = uuid.uuid4().hex
        with self._cond:
            self._seen_retained = set()
            self._scanning = True
        self.client.publish(self._sync_topic, marker, qos=0)
        # The broker sends a subscription's retained messages before anything published later.
        self._wait(generation, lambda: marker in self._markers)
        with self._cond:
            self._scanning = False
            seen = set(self._seen_retained)
        self._wait_ack(generation, self.client.unsubscribe(["/orvale/#", self._sync_topic]))
        return seen

    def _setup(self, generation):
        seen = self._scan_retained(generation) if self.clear_retained else set()
        with self.lock:
            payloads = self.state.all_payloads()
        own = {topic for topic, _ in payloads}
        infos = []
        for topic in sorted(seen - own):
            self.out("[mqtt] clearing stale retained %s" % topic)
            infos.append(self.client.publish(topic, b"", qos=1, retain=True))
        # Listen before publishing, so whoever sees the state can already send commands.
        local = SubscribeOptions(qos=1, noLocal=True)
        self._wait_ack(generation, self.client.subscribe([
            ("/orvale/+", local),
            (CONFIG_PREFIX + "+/configuration", local),
            (CONTROL_TOPIC, SubscribeOptions(qos=1)),
        ]))
        for topic, raw in payloads:
            infos.append(self.client.publish(topic, raw, qos=1, retain=True))
        self._wait(generation, lambda: all(i.is_published() for i in infos))

    # ---- publishing -------------------------------------------------------

    def publish(self, topic, raw, retain=True, qos=1):
        self.client.publish(topic, raw, qos=qos, retain=retain)

    def publish_field(self, field):
        with self.lock:
            topic, raw = self.state.field_payload(field)
        self.publish(topic, raw)

    def publish_all(self):
        with self.lock:
            payloads = self.state.all_payloads()
        for topic, raw in payloads:
            self.publish(topic, raw)

    def error(self, *texts):
        for text in texts:
            self.out("[device] error: %s" % text)
        self.publish("/orvale/_errors", json_bytes(list(texts)), retain=False)

    # ---- receiving --------------------------------------------------------

    def _on_message(self, client, userdata, msg):
        topic, raw = msg.topic, msg.payload
        if topic == self._sync_topic:
            with self._cond:
                self._markers.add(raw.decode("ascii", "replace"))
                self._cond.notify_all()
            return
        if self._scanning:
            if msg.retain and topic.startswith("/orvale/"):
                with self._cond:
                    self._seen_retained.add(topic)
            return
        if msg.retain:
            # Subscribing brings back our own state; commands are never retained.
            if not topic.startswith("/orvale/_"):
                self.out("[mqtt] ignoring retained message on %s" % topic)
            return
        if topic == CONTROL_TOPIC:
            try:
                self.control.handle(raw)
            except Exception as e:
                self.out("[control] failed: %r" % e)
            return
        try:
            self._command(topic, raw)
        except Exception as e:  # a bad message must never end the device
            self.out("[device] failed to handle %s: %r" % (topic, e))
            self.error("Failed to handle %s" % topic)

    def _command(self, topic, raw):
        if topic.startswith(CONFIG_PREFIX):
            self.command_log.write(topic, raw)
            self.out("[mqtt] <- %s %s" % (topic, wire_text(raw)))
            self.commands.configuration_write(topic, raw)
            return
        command = topic[len("/orvale/"):]
        if command.startswith("_"):
            self.out("[mqtt] ignoring device topic %s from another client" % topic)
            return
        self.command_log.write(topic, raw)
        if command == "authenticate":
            self.out("[mqtt] <- %s (%d bytes, not shown)" % (topic, len(raw)))
        else:
            self.out("[mqtt] <- %s %s  [hex %s]" % (topic, wire_text(raw), raw.hex()))
        self.commands.handle(command, raw)
