"""The hand-written catalog that ships with the launcher as its fallback data.json.

Each container is described once here; gen_assets.py turns the list into the
registry document (pictures rendered, key order fixed) and checks it.
"""

TERMS_BASE = "http://registry.orvale.example/terms/"
TERMS = {
    "eula": ("Orvale End User License Agreement", "eula-orvale.txt"),
    "codec": ("Video codec patent notice", "codec-patents.txt"),
    "cloud": ("Orvale Cloud service terms", "cloud-service.txt"),
    "export": ("Export control statement", "export-control.txt"),
}
GIT = "https://git.orvale.example/"
MEDIA = "https://media.orvale.example/videos/"

# Recommended on purpose although no registry publishes it: the detail screen
# must cope with a name it cannot find.
MISSING_RECOMMENDATION = "orvale-label-studio"

# Device software releases; most containers are published for each of them.
V_CURRENT = ["2.6", "3.0", "3.1"]
V_LONG = ["2.4", "2.5", "2.6", "3.0", "3.1"]
V_NEW = ["3.0", "3.1"]
V_OLD = ["2.2", "2.4", "2.5"]

ABSENT = object()  # marks an architecture whose `public` key is left out


def arch(size, versions, public=True, terms=(), sources=None):
    data = {}
    if public is not ABSENT:
        data["public"] = public
    data["size"] = size
    data["versions"] = list(versions)
    data["additionalterms"] = {TERMS[t][0]: TERMS_BASE + TERMS[t][1] for t in terms}
    if sources is not None:
        data["sources"] = sources
    return data


def sec(name, icon, sub=None, subicon=None):
    item = {"name": name, "icon": icon}
    if sub is not None:
        item["subsection"] = sub
        item["subicon"] = subicon
    return item


# Top-level categories keep one icon each; sub-categories name their own.
CONNECT = "Connectivity", "hub"
DATA = "Data", "storage_rounded"
VISUAL = "Visualisation", "analytics_outlined"
VISION = "Vision", "visibility"
NETWORK = "Networking", "lan_sharp"
SECURITY = "Security", "security"
CLOUD = "Cloud", "cloud_upload"
AUTOMATION = "Automation", "precision_manufacturing"
ENERGY = "Energy", "bolt"
DEMOS = "Demos", "slideshow"


def S(cat, sub=None, subicon=None):
    return sec(cat[0], cat[1], sub, subicon)


ENTRIES = []


def entry(name, summary, description, archs, *, categories, section=None, license=None,
          mandatory=(), recommended=(), conflicts=(), capabilities=(), supersededby=None,
          created_at=None, art=None, video=None, extra=None):
    """`art` is (glyph, colour, colour) for a rendered picture, "" for an empty
    picture text, None for no picture key at all."""
    ENTRIES.append(dict(
        name=name, summary=summary, description=description, archs=archs,
        categories=list(categories), section=section, license=license,
        mandatory=list(mandatory), recommended=list(recommended), conflicts=list(conflicts),
        capabilities=list(capabilities), supersededby=supersededby, created_at=created_at,
        art=art, video=video, extra=extra or {}))


# --- Connectivity --------------------------------------------------------------

entry(
    "orvale-mqtt-bridge",
    "Bridge the device broker to plant and cloud MQTT brokers",
    """# Orvale MQTT Bridge

Forwards selected topics between the broker on this device and one or more upstream
brokers. Topic maps, QoS and TLS settings are edited in the **Configure** dialog.

{% if ip %}
The local broker listens on `{{ ip }}:1883`. Try it from your PC:

```
mosquitto_sub -h <ip> -t 'plant/#' -v
```
{% else %}
Connect to a device to see the address of its broker.
{% endif %}

## Features

- Bidirectional topic mapping with wildcards
- Store-and-forward while the uplink is down
- Payload templates, e.g. `{"ts": 0, "value": 21.5}`

{% if "orvale-dashboard" in installed %}
Your [dashboard](launcher://orvale-dashboard) already reads the bridged topics.
{% else %}
Pair it with the [Orvale Dashboard](launcher://orvale-dashboard) to chart the values.
{% endif %}
""",
    {"arm64": arch(18_874_368, V_LONG, sources=GIT + "orvale/mqtt-bridge"),
     "amd64": arch(20_447_232, V_CURRENT, sources=GIT + "orvale/mqtt-bridge")},
    categories=["mqtt", "iot", "bridge"],
    section=[S(CONNECT, "MQTT", "swap_horiz")],
    license="Apache-2.0",
    recommended=["orvale-dashboard", "orvale-alarm-manager"],
    created_at="2025-03-10T09:30:00Z",
    art=("waves", "#001F63", "#00A1BE"),
    extra={"name": "orvale-mqtt-bridge", "doesExist": True},
)

entry(
    "orvale-opcua-gateway",
    "OPC UA client that publishes PLC tags over MQTT",
    """# OPC UA Gateway

Browses OPC UA servers on the machine network and publishes the chosen nodes on MQTT.
{# the gateway needs the bridge, the cart adds it by itself #}
It uses the [MQTT bridge](launcher://orvale-mqtt-bridge), which is installed with it.

| Setting | Default |
|---|---|
| Endpoint | `opc.tcp://192.168.10.20:4840` |
| Sampling | 500 ms |
| Security | `Basic256Sha256` |

{% if "orvale-timeseries-db" in installed %}
Values are also written to the local time-series database.
{% elif "orvale-data-logger" in installed %}
Values are also written to the data logger.
{% else %}
Install a time-series database to keep the history of your tags.
{% endif %}

The gateway's status page is at http://<ip>:4841/status once it runs.
""",
    {"arm64": arch(41_943_040, V_CURRENT, public=True, terms=("eula", "export"),
                   sources=GIT + "orvale/opcua-gateway"),
     "amd64": arch(46_137_344, V_CURRENT, public=False, terms=("eula", "export"))},
    categories=["opc ua", "plc", "gateway"],
    section=[S(CONNECT, "OPC UA", "account_tree")],
    license="Proprietary",
    mandatory=["orvale-mqtt-bridge"],
    recommended=["orvale-timeseries-db"],
    created_at="2026-11-20T14:05:00Z",
    art=("nodes", "#6B539D", "#00A1BE"),
)

entry(
    "orvale-modbus-reader",
    "Poll Modbus TCP and RTU registers and publish them as MQTT values",
    """# Modbus Reader

Reads holding and input registers from Modbus TCP devices and from RTU devices on the
serial port, scales them and publishes each value on its own topic.

- Register maps as YAML
- Data types: `int16`, `uint32`, `float32`, with byte and word swap
- Poll intervals from 100 ms

{% if "serial" in capabilities %}
This device has a serial port, so RTU devices work as well.
{% else %}
Only Modbus TCP is available: this device reports no serial port.
{% endif %}

Replaces [modbus-poller](launcher://modbus-poller), which is no longer maintained.
""",
    {"arm64": arch(12_582_912, V_LONG, sources=GIT + "orvale/modbus-reader"),
     "amd64": arch(13_631_488, V_CURRENT, sources=GIT + "orvale/modbus-reader")},
    categories=["modbus", "fieldbus"],
    section=[S(CONNECT, "Fieldbus", "cable")],
    license="MIT",
    mandatory=["orvale-mqtt-bridge"],
    recommended=["orvale-timeseries-db", "vantage-energy-meter"],
    capabilities=["serial"],
    created_at="2025-06-02T08:00:00Z",
    art=("chip", "#990062", "#FF00A3"),
)

entry(
    "modbus-poller",
    "Legacy Modbus TCP poller",
    """# modbus-poller

A simple Modbus TCP poller that writes register values to CSV files.

> **Deprecated.** Use the [Modbus Reader](launcher://orvale-modbus-reader) instead; it
> reads the same register files.
""",
    {"arm64": arch(9_437_184, V_OLD, sources=GIT + "community/modbus-poller"),
     "amd64": arch(9_961_472, V_OLD, sources="")},
    categories=["modbus", "legacy"],
    section=[S(CONNECT, "Fieldbus", "cable")],
    license="GPL-3.0",
    conflicts=["orvale-modbus-reader"],
    supersededby=["orvale-modbus-reader"],
    created_at="2024-02-12T10:00:00Z",
    art=("chip", "#53565A", "#97999B"),
)

entry(
    "orvale-canbus-monitor",
    "Decode CAN and CANopen traffic with DBC files",
    """# CAN Bus Monitor

Listens on the device's CAN interfaces, decodes frames with your DBC files and publishes
the signals.

{% for c in capabilities %}
{% if c | lower == "can" %}
- CAN interface found: signals are decoded live.
{% endif %}
{% endfor %}

Supported bit rates: 125, 250, 500 kbit/s and 1 Mbit/s.

```
candump can0
```
""",
    {"arm64": arch(15_728_640, V_NEW, sources=GIT + "orvale/canbus-monitor")},
    categories=["can", "canopen", "automotive"],
    section=[S(CONNECT, "Fieldbus", "cable")],
    license="BSD-3-Clause",
    mandatory=["orvale-mqtt-bridge"],
    capabilities=["can"],
    created_at="2026-12-02T07:45:00Z",
    art=("bars", "#00A1BE", "#001F63"),
)

entry(
    "beacon-ble-scanner",
    "Collect BLE beacon and sensor advertisements",
    """# Beacon BLE Scanner

Scans for Bluetooth Low Energy advertisements (iBeacon, Eddystone and common sensor
tags) and publishes RSSI, temperature and battery values.

{% if "bluetooth" not in capabilities %}
**Note:** this device reports no Bluetooth radio.
{% endif %}

Results: `ble/<mac>/rssi`, `ble/<mac>/temperature`.
""",
    {"arm64": arch(8_388_608, V_CURRENT), "amd64": arch(8_912_896, V_CURRENT)},
    categories=["bluetooth", "sensors"],
    section=[S(CONNECT, "Wireless", "bluetooth_searching")],
    license="MIT",
    mandatory=["orvale-mqtt-bridge"],
    capabilities=["bluetooth"],
    created_at="2025-08-19T12:00:00Z",
    art=None,
)

entry(
    "heron-broker",
    "Full MQTT 5 broker with TLS, ACLs and bridging",
    """# Heron Broker

A full MQTT 5 broker for larger installations: per-client ACLs, TLS with client
certificates and shared subscriptions.

It listens on port 8883; the device's own broker stays on 1883.

Only one extra broker can run: Heron and [Sparrow](launcher://sparrow-broker) exclude each
other.
""",
    {"arm64": arch(23_068_672, V_CURRENT, sources=GIT + "heron/broker"),
     "amd64": arch(25_165_824, V_CURRENT, sources=GIT + "heron/broker")},
    categories=["mqtt", "broker", "tls"],
    section=[S(CONNECT, "MQTT", "swap_horiz")],
    license="Apache-2.0",
    conflicts=["sparrow-broker"],
    created_at="2025-04-22T16:20:00Z",
    art=("waves", "#53565A", "#6B539D"),
)

entry(
    "sparrow-broker",
    "Tiny MQTT 3.1.1 broker for test benches",
    """# Sparrow Broker

A tiny MQTT broker meant for test benches and teaching. No persistence, no TLS.

- Port: 8883
- Memory: below 4 MB
""",
    {"arm64": arch(3_145_728, V_CURRENT, public=True),
     "amd64": arch(3_670_016, V_CURRENT, public=ABSENT)},
    categories=["mqtt", "broker"],
    section=[S(CONNECT, "MQTT", "swap_horiz")],
    license="BSD-3-Clause",
    conflicts=["heron-broker"],
    created_at="2024-09-30T09:00:00Z",
    art=("waves", "#EBC950", "#990062"),
)

# --- Data ------------------------------------------------------------------------

entry(
    "orvale-timeseries-db",
    "Compact time-series database for sensor data",
    """# Time-Series DB

Stores numeric and text values with millisecond timestamps, downsamples old data and
answers queries over HTTP.

- Retention per measurement
- Continuous downsampling (1 s → 1 min → 1 h)
- HTTP API on port 8086: `curl http://<ip>:8086/health`

{% if installed | length > 0 %}
Containers on this device: {{ installed | join(", ") }}.
{% endif %}
""",
    {"arm64": arch(52_428_800, V_LONG, sources=GIT + "orvale/timeseries-db"),
     "amd64": arch(57_671_680, V_LONG, sources=GIT + "orvale/timeseries-db")},
    categories=["database", "time series", "storage"],
    section=[S(DATA, "Storage", "storage")],
    license="Apache-2.0",
    recommended=["orvale-dashboard"],
    created_at="2025-01-14T11:00:00Z",
    art=("cylinder", "#001F63", "#6679A1"),
)

entry(
    "orvale-data-logger",
    "Log MQTT topics to rotating CSV and Parquet files",
    """# Data Logger

Subscribes to the topics you choose and writes them to rotating CSV or Parquet files on the
device's storage, ready to copy off with the **Save Configuration** button or over SSH.

1. Choose topics with wildcards
2. Pick a file format and rotation (hourly, daily, by size)
3. Download the files from `http://<ip>:8090/files/`

Temperature values are stored in °C, pressures in hPa.
""",
    {"arm64": arch(11_534_336, V_NEW, sources=GIT + "orvale/data-logger"),
     "amd64": arch(12_058_624, V_NEW, sources=GIT + "orvale/data-logger")},
    categories=["logging", "csv", "storage"],
    section=[S(DATA, "Logging", "save_alt")],
    license="MIT",
    mandatory=["orvale-mqtt-bridge"],
    created_at="2026-12-10T09:15:00+01:00",
    art=("bars", "#00A1BE", "#6B539D"),
)

entry(
    "orvale-historian",
    "Process historian (superseded)",
    """# Historian

The first Orvale process historian.

It is **superseded**: new installations use the
[Time-Series DB](launcher://orvale-timeseries-db) for storage and the
[Data Logger](launcher://orvale-data-logger) for file exports.
""",
    {"arm64": arch(73_400_320, V_OLD, public=True),
     "amd64": arch(78_643_200, V_OLD, public=False, terms=("eula",))},
    categories=["historian", "legacy"],
    section=[S(DATA, "Storage", "storage")],
    license="Proprietary",
    supersededby=["orvale-timeseries-db", "orvale-data-logger"],
    created_at="2024-05-06T08:00:00Z",
    art=("cylinder", "#53565A", "#C8C9C7"),
)

entry(
    "quill-notebook",
    "Browser notebooks for ad-hoc analysis on the edge",
    """# Quill Notebook

Interactive notebooks in the browser, with the common numeric and plotting libraries
pre-installed.

Open `http://<ip>:8888/` and log in with the token printed in the container log.

```python
import pandas as pd
df = pd.read_csv("/data/line1.csv")
df.describe()
```
""",
    {"amd64": arch(412_090_368, ["1.8.0", "1.9.2"], public=ABSENT,
                   sources=GIT + "quill/notebook")},
    categories=["notebook", "python", "analysis"],
    section=[S(DATA, "Analytics", "insights")],
    recommended=["orvale-timeseries-db"],
    created_at="2025-10-01T10:00:00Z",
    art=("terminal", "#6B539D", "#FF00A3"),
)

# --- Visualisation -----------------------------------------------------------------

entry(
    "orvale-dashboard",
    "Dashboards and trends for your machine data",
    """# Orvale Dashboard

Build dashboards with gauges, trends and tables from MQTT topics and the time-series
database.

{% if "orvale-timeseries-db" in installed %}
- History: connected to the local time-series database
{% else %}
- History: install the [Time-Series DB](launcher://orvale-timeseries-db) first
{% endif %}
- Live values: straight from MQTT
- Export: PNG and CSV

{% if web %}
Open the dashboard from the device panel.
{% else %}
Open [the dashboard](http://<ip>:3000/) in your browser{% if not ip %} once a device is connected{% endif %}.
{% endif %}
""",
    {"arm64": arch(68_157_440, V_LONG, sources=GIT + "orvale/dashboard"),
     "amd64": arch(71_303_168, V_LONG, sources=GIT + "orvale/dashboard")},
    categories=["dashboard", "visualisation", "hmi"],
    section=[S(VISUAL, "Dashboards", "dashboard")],
    license="Apache-2.0",
    mandatory=["orvale-timeseries-db"],
    recommended=["orvale-data-logger", "kestrel-kiosk"],
    created_at="2025-09-03T13:00:00Z",
    art=("gauge", "#FF00A3", "#6B539D"),
    video=MEDIA + "orvale-dashboard-tour.mp4",
)

entry(
    "kestrel-kiosk",
    "Show any web page full screen on the device's display",
    """# Kestrel Kiosk

A locked-down browser that shows one web page on the device's screen and reloads it when
the connection drops.

Choose the screen in the device panel (**Select screen**). Default page:
`http://localhost:3000/`.
""",
    {"arm64": arch(94_371_840, V_CURRENT, sources=GIT + "kestrel/kiosk"),
     "amd64": arch(99_614_720, V_CURRENT, sources=GIT + "kestrel/kiosk")},
    categories=["kiosk", "display"],
    section=[S(VISUAL, "HMI", "monitor")],
    license="MIT",
    capabilities=["display"],
    created_at="2025-05-27T09:00:00Z",
    art=("box", "#6679A1", "#001F63"),
)

entry(
    "Sentinel-HMI",
    "Touch HMI runtime for machine operator panels",
    """# Sentinel HMI

A touch-first HMI runtime. Screens are designed on the PC and run full screen on the
device.

{% if "gpu" in capabilities and "display" in capabilities %}
Hardware acceleration is available on this device.
{% else %}
This device lacks a GPU or a display; the runtime needs both.
{% endif %}

Sentinel HMI takes over the display, so it cannot run next to
[Kestrel Kiosk](launcher://kestrel-kiosk).
""",
    {"arm64": arch(125_829_120, V_CURRENT, terms=("eula",)),
     "amd64": arch(136_314_880, V_CURRENT, terms=("eula",))},
    categories=["hmi", "touch", "display"],
    section=[S(VISUAL, "HMI", "monitor")],
    license="Proprietary",
    conflicts=["kestrel-kiosk"],
    capabilities=["display", "gpu"],
    created_at="2025-02-18T15:30:00Z",
    art=("eye", "#001F63", "#FF00A3"),
)

# --- Vision ------------------------------------------------------------------------

entry(
    "orvale-camera-streamer",
    "Stream USB and CSI cameras over RTSP and WebRTC",
    """# Camera Streamer

Streams every camera of the device over RTSP and WebRTC with hardware encoding where the
device has it.

- RTSP: `rtsp://<ip>:8554/cam0`
- WebRTC preview: http://<ip>:8889/cam0
- Snapshots: `GET /snapshot/cam0.jpg`

Stream to {{ ip | default("the device", true) }} from any player that speaks RTSP.

{% if "camera" not in capabilities %}
> No camera was reported by the device yet.
{% endif %}
""",
    {"arm64": arch(31_457_280, V_LONG, terms=("codec",), sources=GIT + "orvale/camera-streamer"),
     "amd64": arch(35_651_584, V_CURRENT, terms=("codec",), sources=GIT + "orvale/camera-streamer")},
    categories=["camera", "video", "rtsp"],
    section=[S(VISION, "Cameras", "videocam")],
    license="GPL-3.0",
    capabilities=["camera"],
    created_at="2026-11-25T10:00:00.250Z",
    art=("camera", "#00A1BE", "#001F63"),
    video=MEDIA + "camera-streamer.mp4",
)

entry(
    "orvale-vision-inspector",
    "Detect surface defects with an on-device neural network",
    """# Vision Inspector

Runs a defect-detection model on the camera stream and publishes *OK* / *NOK* results
with bounding boxes.

## Requirements

{% for c in capabilities %}
- `{{ c | upper }}` reported by the device
{% endfor %}

{% if "npu" in capabilities %}
The NPU is used for inference.
{% else %}
Without an NPU inference runs on the CPU at a reduced frame rate.
{% endif %}

Label your own images with the Orvale label studio (coming soon) and train a model in
the cloud. The result page is at http://<ip>:8501/.
""",
    {"arm64": arch(209_715_200, V_NEW, public=False, terms=("eula", "export"),
                   sources=GIT + "orvale/vision-inspector"),
     "amd64": arch(262_144_000, V_NEW, public=False, terms=("eula", "export"))},
    categories=["ai", "vision", "quality"],
    section=[S(VISION, "Inspection", "fact_check"), S(AUTOMATION, "Quality", "verified")],
    license="Proprietary",
    mandatory=["orvale-camera-streamer"],
    recommended=["orvale-alarm-manager", MISSING_RECOMMENDATION],
    capabilities=["camera", "npu"],
    created_at="2026-12-14T16:40:12.500Z",
    art=("eye", "#6B539D", "#001F63"),
    video=MEDIA + "vision-inspector-demo.mp4",
)

entry(
    "orvale-qr-scanner",
    "Read QR and DataMatrix codes from a camera",
    """# QR Scanner

Decodes QR, DataMatrix and EAN codes from the camera stream and publishes each read with
its position in the picture. Needs the
[Camera Streamer](launcher://orvale-camera-streamer).
""",
    {"arm64": arch(14_680_064, V_CURRENT), "amd64": arch(15_204_352, V_CURRENT)},
    categories=["vision", "barcode", "traceability"],
    section=[S(VISION, "Cameras", "videocam")],
    license="MIT",
    mandatory=["orvale-camera-streamer"],
    capabilities=["camera"],
    created_at="2025-07-07T07:07:00Z",
    art=("camera", "#FF00A3", "#990062"),
)

# --- Networking and security -------------------------------------------------------------

entry(
    "orvale-dhcp-helper",
    "DHCP and DNS for machine networks, with registry relay",
    """# DHCP Helper

Serves addresses and names on the machine network behind the device and relays the
container registry for devices without internet access.

{% if not web %}
When the device reports that it is offline, the **Create tunnel** button in the device
panel lets the device reach the registry through this PC.
{% endif %}

Containers on this device: **{{ installed | length }}**.

Lease table: `http://<ip>:8067/leases`
""",
    {"arm64": arch(6_291_456, V_LONG, sources=GIT + "orvale/dhcp-helper"),
     "amd64": arch(6_815_744, V_LONG, sources=GIT + "orvale/dhcp-helper")},
    categories=["dhcp", "dns", "network"],
    section=[S(NETWORK, "Infrastructure", "router")],
    license="MIT",
    created_at="2024-08-21T08:30:00Z",
    art=("nodes", "#001F63", "#53565A"),
    extra={"isRunning": True},
)

entry(
    "orvale-ntp-server",
    "Serve accurate time to PLCs and sensors",
    r"""# NTP Server\\n\\nKeeps the device clock in sync and serves time to the machine network.\\n\\n- Upstream: pool servers or a local GPS receiver\\n- Clients query `<ip>` on UDP port 123\\n\\nA single backslash as in `printf("%s\n", now)` is kept as written.""",
    {"arm64": arch(4_194_304, V_LONG), "amd64": arch(4_718_592, V_LONG)},
    categories=["time", "ntp"],
    license="BSD-3-Clause",
    created_at="2024-11-11T11:11:00Z",
    art=None,
)

entry(
    "orvale-snmp-agent",
    "Expose device health over SNMP v2c and v3",
    """# SNMP Agent

Publishes CPU load, memory, temperatures and container states over SNMP so that your
network monitoring sees the device.

```
snmpwalk -v3 -u monitor -l authPriv <ip> 1.3.6.1.4.1
```
""",
    {"arm64": arch(5_242_880, V_CURRENT, sources=GIT + "orvale/snmp-agent"),
     "amd64": arch(5_767_168, V_CURRENT, sources=GIT + "orvale/snmp-agent")},
    categories=["snmp", "monitoring"],
    section=[S(NETWORK)],
    license="Apache-2.0",
    created_at="2025-03-30T09:00:00Z",
    art="",
)

entry(
    "orvale-vpn-client",
    "WireGuard-compatible VPN client for remote service",
    """# VPN Client

Opens an encrypted tunnel to your service network so that technicians reach the device
without opening ports on the plant firewall.

{% if "tun" in capabilities %}
The device supports TUN interfaces.
{% else %}
The device did not report TUN support; the tunnel cannot start.
{% endif %}

Replaces the [legacy VPN](launcher://orvale-vpn-legacy); remove that one first.
""",
    {"arm64": arch(7_340_032, V_NEW, sources=GIT + "orvale/vpn-client"),
     "amd64": arch(7_864_320, V_NEW, sources=GIT + "orvale/vpn-client")},
    categories=["vpn", "remote access", "security"],
    section=[S(SECURITY, "Remote access", "vpn_lock")],
    license="GPL-3.0",
    conflicts=["orvale-vpn-legacy"],
    capabilities=["tun"],
    created_at="2026-11-03T12:00:00Z",
    art=("lock", "#001F63", "#6B539D"),
)

entry(
    "orvale-vpn-legacy",
    "IPsec VPN client (superseded)",
    r"""# Legacy VPN\\n\\nIPsec client kept for existing installations.\\n\\nNew installations use the [VPN Client](launcher://orvale-vpn-client).""",
    {"arm64": arch(16_777_216, V_OLD), "amd64": arch(17_825_792, V_OLD)},
    categories=["vpn", "legacy"],
    section=[S(SECURITY, "Remote access", "vpn_lock")],
    license="GPL-3.0",
    conflicts=["orvale-vpn-client"],
    supersededby=["orvale-vpn-client"],
    capabilities=["tun"],
    created_at="2024-03-04T08:00:00Z",
    art=("lock", "#53565A", "#97999B"),
)

entry(
    "orvale-firewall",
    "Zone-based firewall for the device's interfaces",
    """# Firewall

Zone-based packet filter with ready-made rules for the plant network, the service VPN and
the machine network.

- Deny by default between zones
- Rate limits for MQTT and HTTP
- Rule changes are applied without dropping running connections
""",
    {"arm64": arch(4_980_736, V_CURRENT, sources=GIT + "orvale/firewall"),
     "amd64": arch(5_505_024, V_CURRENT, public=ABSENT)},
    categories=["firewall", "security"],
    section=[S(SECURITY, "Network policy", "shield"), S(NETWORK)],
    license="BSD-3-Clause",
    capabilities=["net-admin"],
    created_at="2025-12-01T10:00:00Z",
    art=("shield", "#990062", "#001F63"),
)

entry(
    "orvale-remote-shell",
    "Audited web shell for service technicians",
    """# Remote Shell

A browser terminal with session recording. Every session is logged with user and time.

Open `https://<ip>:7681/` and sign in with your device user.

{% if "orvale-vpn-client" in installed %}
Reachable through the VPN as well.
{% endif %}
""",
    {"arm64": arch(9_961_472, V_CURRENT, public=False, terms=("export",)),
     "amd64": arch(10_485_760, V_CURRENT, public=False, terms=("export",))},
    categories=["shell", "remote access", "service"],
    section=[S(SECURITY, "Remote access", "vpn_lock")],
    license="Proprietary",
    recommended=["orvale-vpn-client"],
    created_at="2025-11-05T14:00:00Z",
    art=("terminal", "#001F63", "#00A1BE"),
)

# --- Cloud, automation, energy -------------------------------------------------------------

entry(
    "orvale-cloud-connector",
    "Send machine data to the Orvale Cloud",
    """# Cloud Connector

Buffers MQTT data on the device and uploads it to the Orvale Cloud in compressed batches.

Device capabilities: {{ capabilities | join(", ") | default("none reported", true) }}.

Uploading requires an Orvale Cloud subscription; see the additional terms shown at
installation.
""",
    {"arm64": arch(26_214_400, V_CURRENT, terms=("cloud", "eula"),
                   sources=GIT + "orvale/cloud-connector"),
     "amd64": arch(27_262_976, V_CURRENT, terms=("cloud",))},
    categories=["cloud", "upload"],
    section=[S(CLOUD)],
    license="Proprietary",
    mandatory=["orvale-mqtt-bridge"],
    created_at="2025-11-18T09:00:00Z",
    art=("cloud", "#00A1BE", "#6679A1"),
)

entry(
    "orvale-flow-studio",
    "Low-code flow editor for edge logic",
    """# Flow Studio

Wire inputs, functions and outputs in the browser to build edge logic without writing a
service.

1. Open http://<ip>:1880/
2. Drag an **MQTT in** node and a **Dashboard** node onto the sheet
3. Deploy

{% if installed %}
Installed containers you can wire up:
{% for name in installed %}
- {{ name }}
{% endfor %}
{% endif %}
""",
    {"arm64": arch(88_080_384, V_LONG, sources=GIT + "orvale/flow-studio"),
     "amd64": arch(92_274_688, V_LONG, sources=GIT + "orvale/flow-studio")},
    categories=["low code", "automation", "flows"],
    section=[S(AUTOMATION, "Flows", "account_tree")],
    license="Apache-2.0",
    recommended=["orvale-mqtt-bridge", "orvale-dashboard"],
    created_at="2025-04-01T08:00:00Z",
    art=("flow", "#6B539D", "#FF00A3"),
)

entry(
    "orvale-alarm-manager",
    "Alarms and notifications by e-mail, SMS and webhooks",
    """# Alarm Manager

Watches values and raises alarms with hysteresis, delays and acknowledgement.

- Channels: e-mail, SMS gateway, webhooks
- Shift calendars for escalation

{% if "orvale-cloud-connector" in installed %}
Alarms are also forwarded to the Orvale Cloud.
{% endif %}
""",
    {"arm64": arch(10_485_760, V_CURRENT, sources=GIT + "orvale/alarm-manager"),
     "amd64": arch(10_905_190, V_CURRENT, sources=GIT + "orvale/alarm-manager")},
    categories=["alarms", "notifications"],
    section=[S(AUTOMATION, "Alerts", "notifications_active")],
    license="MIT",
    recommended=["orvale-cloud-connector"],
    created_at="2025-10-20T10:00:00Z",
    art=("alert", "#EBC950", "#FF00A3"),
)

entry(
    "orvale-gpio-controller",
    "Read and switch digital inputs and outputs",
    """# GPIO Controller

Maps the device's digital inputs and relay outputs to MQTT topics.

```
mosquitto_pub -h <ip> -t io/out/1/set -m 1
```
""",
    {"arm64": arch(2_097_152, V_LONG, sources=GIT + "orvale/gpio-controller")},
    categories=["gpio", "io"],
    section=[S(AUTOMATION, "I/O", "developer_board")],
    license="MIT",
    capabilities=["gpio"],
    created_at="2024-06-17T08:00:00Z",
    art=("chip", "#001F63", "#00A1BE"),
)

entry(
    "vantage-energy-meter",
    "Energy monitoring for meters on Modbus",
    """# Vantage Energy Meter

Ready-made register maps for common three-phase meters, with daily and monthly energy
reports in kWh.

Needs the [Modbus Reader](launcher://orvale-modbus-reader) and the
[Time-Series DB](launcher://orvale-timeseries-db); both are added with it.
""",
    {"arm64": arch(1_572_864, V_CURRENT), "amd64": arch(1_572_864, V_CURRENT)},
    categories=["energy", "metering"],
    section=[S(ENERGY)],
    license="MIT",
    mandatory=["orvale-modbus-reader", "orvale-timeseries-db"],
    capabilities=["serial"],
    created_at="2025-12-09T08:00:00Z",
    art=("bolt", "#EBC950", "#6B539D"),
)

entry(
    "orvale-syslog-collector",
    "Collect syslog from switches and PLCs",
    r"""# Syslog Collector\\n\\nReceives syslog on UDP and TCP port 514 and keeps it for 30 days.\\n\\n{% if ip %}Point your devices at `{{ ip }}`.{% else %}Connect to a device to see its address.{% endif %}""",
    {"arm64": arch(3_670_016, V_OLD), "amd64": arch(3_932_160, V_OLD)},
    categories=["logging", "syslog"],
    license="Apache-2.0",
    created_at="2024-04-09T09:00:00Z",
    art=("bars", "#53565A", "#6679A1"),
    extra={"isRunning": False},
)

# --- Demos --------------------------------------------------------------------------

entry(
    "demo-conveyor-sim",
    "Simulated conveyor line with camera images and sensor data",
    """# Conveyor Simulator

Simulates a conveyor with three stations. It publishes part counts, motor currents and
temperatures and serves camera frames of passing parts, some with defects.

- MQTT topics under `demo/line1/#`
- Virtual camera `rtsp://<ip>:8554/sim`

Good first steps:

1. Install the [dashboard demo](launcher://demo-line-dashboard)
2. Add the [Vision Inspector](launcher://orvale-vision-inspector) to find the defects
""",
    {"arm64": arch(47_185_920, V_NEW, sources=GIT + "demos/conveyor-sim"),
     "amd64": arch(49_283_072, V_NEW, sources=GIT + "demos/conveyor-sim")},
    categories=["demo", "simulation"],
    section=[S(DEMOS, "Simulators", "science"), sec("Vision", "photo_camera", "Cameras", "videocam")],
    license="MIT",
    mandatory=["orvale-mqtt-bridge"],
    created_at="2026-12-08T08:00:00Z",
    art=("play", "#FF00A3", "#00A1BE"),
    video=MEDIA + "conveyor-sim.mp4",
)

entry(
    "demo-line-dashboard",
    "Pre-built dashboard for the conveyor simulator",
    """# Line Dashboard Demo

A ready-made dashboard for the [conveyor simulator](launcher://demo-conveyor-sim): OEE,
part counts, motor currents and a live camera tile.

{% if "demo-conveyor-sim" in installed and "orvale-dashboard" in installed %}
Everything is in place: open http://<ip>:3000/d/line1
{% else %}
Missing: {% if "demo-conveyor-sim" not in installed %}conveyor simulator {% endif %}{% if "orvale-dashboard" not in installed %}dashboard{% endif %}
{% endif %}
""",
    {"arm64": arch(2_621_440, V_NEW), "amd64": arch(2_621_440, V_NEW)},
    categories=["demo", "dashboard"],
    section=[S(DEMOS, "Dashboards", "dashboard")],
    license="Apache-2.0",
    mandatory=["orvale-dashboard", "demo-conveyor-sim"],
    created_at="2026-12-18T00:00:00+00:00",
    art=("gauge", "#00A1BE", "#FF00A3"),
)
