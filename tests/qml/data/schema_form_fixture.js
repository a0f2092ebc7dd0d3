.pragma library

// A container's configuration schema and document as a device publishes them: nested objects, an
// array of objects, enums, patterns and a member the schema does not describe ("build").
const schema = JSON.stringify({
    "title": "Sensor Gateway",
    "required": ["deviceName", "broker"],
    "properties": {
        "deviceName": { "type": "string", "title": "Device name", "minLength": 3, "maxLength": 32,
                        "pattern": "^[a-z][a-z0-9-]*$",
                        "description": "Lower-case name used in topics and logs." },
        "logLevel": { "type": "string", "title": "Log level", "enum": ["debug", "info", "warning", "error"] },
        "sampleRate": { "type": "number", "title": "Sample rate (Hz)", "minimum": 0.1, "maximum": 100,
                        "description": "How often every sensor is read." },
        "enabled": { "type": "boolean", "title": "Enabled" },
        "broker": {
            "type": "object", "title": "Broker",
            "properties": {
                "host": { "type": "string", "title": "Host", "pattern": "^[A-Za-z0-9.-]+$" },
                "port": { "type": "integer", "title": "Port", "minimum": 1, "maximum": 65535 },
                "qos": { "type": "integer", "title": "QoS", "enum": [0, 1, 2] },
                "tls": { "type": "boolean", "title": "Use TLS" }
            }
        },
        "sensors": {
            "type": "array", "title": "Sensors",
            "description": "Every sensor the gateway reads.",
            "items": {
                "type": "object", "minItems": 1, "maxItems": 8,
                "properties": {
                    "name": { "type": "string", "title": "Name", "pattern": "^[a-z_]+$" },
                    "kind": { "type": "string", "title": "Kind", "enum": ["temperature", "humidity", "pressure"] },
                    "offset": { "type": "number", "title": "Offset", "minimum": -50, "maximum": 50 }
                }
            }
        },
        "tags": { "type": "array", "title": "Tags", "items": { "type": "string", "maxLength": 16, "maxItems": 4 } }
    }
})

const config = JSON.stringify({
    "deviceName": "gateway-01",
    "logLevel": "info",
    "sampleRate": 2.5,
    "broker": { "host": "10.0.0.5", "port": 1883, "qos": 1, "tls": false, "keepalive": 2 },
    "sensors": [
        { "name": "hall_temp", "kind": "temperature", "offset": -0.5 },
        { "name": "hall_humidity", "kind": "humidity", "offset": 0 }
    ],
    "tags": ["ground-floor", "hall"],
    "build": 42
})

// What a user meets with odd documents: a schema title over several lines, long titles and
// descriptions, a long value that wraps above a dropdown, a length message, and arrays.
const longSchema = JSON.stringify({
    "title": "Industrial sensor gateway with an unusually long product name\nRevision B, firmware channel: stable",
    "properties": {
        "label": { "type": "string", "maxLength": 40,
                   "title": "Label shown on the device's own display and in every exported report",
                   "description": "The label is printed on the front panel, written into the header of "
                                  + "every exported CSV report, announced over the network and used as the "
                                  + "default name of the device in the cloud dashboard. Keep it short." },
        "mode": { "type": "string", "title": "Operating mode", "enum": ["continuous", "triggered", "standby"] },
        "note": { "type": "string", "title": "Maintenance note", "pattern": "^[^<>]*$" },
        "limit": { "type": "integer", "title": "Alarm threshold for the pressure sensor on the intake side",
                   "minimum": 18, "maximum": 250 },
        "paths": { "type": "array", "title": "Export paths on the device and on mounted network shares",
                   "items": { "type": "string", "minItems": 3, "maxLength": 60 } }
    }
})

const longConfig = JSON.stringify({
    "label": "Hall B north wing pressure and humidity gateway, second floor",
    "mode": "triggered",
    "note": "Replaced the intake filter on 2026-11-03; the humidity sensor reads 2 % high after a cold "
            + "start and settles within ten minutes. Firmware 4.2.1 fixed the drift on long uptimes. "
            + "Next visit: check the gasket of the enclosure and the cable gland on the left side.",
    "limit": 12,
    "paths": ["/data/exports/hall-b/pressure", "//nas-01.plant.example/share/gateways/hall-b/north-wing/daily"]
})
