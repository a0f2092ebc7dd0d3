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
