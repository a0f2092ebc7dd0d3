"""Demo bundles shipped as the fallback bundle.json."""

BUNDLES = [
    {
        "description": "Machine monitoring",
        "icon": "precision_manufacturing",
        "additionalNeeded": ["orvale-mqtt-bridge"],
        "options": [
            {
                "description": "How is the machine connected?",
                "mandatory": True,
                "options": [
                    {"package": "orvale-modbus-reader", "description": "Modbus TCP / RTU",
                     "icon": "cable"},
                    {"package": "orvale-opcua-gateway", "description": "OPC UA server",
                     "icon": "account_tree", "additionalNeeded": ["orvale-timeseries-db"]},
                    {"package": "orvale-canbus-monitor", "description": "CAN bus",
                     "icon": "settings_input_component"},
                ],
            },
            {
                "description": "Where should the data be kept?",
                "mandatory": False,
                "options": [
                    {"package": "orvale-timeseries-db", "description": "Time-series database",
                     "icon": "storage"},
                    {"package": "orvale-data-logger", "description": "CSV files on the device",
                     "icon": "save_alt"},
                ],
            },
            {
                "description": "How do you want to see it?",
                "mandatory": True,
                "options": [
                    {"package": "orvale-dashboard", "description": "Dashboard in the browser",
                     "icon": "dashboard"},
                    {"package": "orvale-dashboard", "description": "Dashboard on the device's screen",
                     "icon": "tv", "additionalNeeded": ["kestrel-kiosk"]},
                    {"package": None, "description": "No visualisation", "icon": "visibility_off"},
                ],
            },
        ],
    },
    {
        "description": "Camera inspection",
        "icon": "videocam",
        "additionalNeeded": ["orvale-vision-inspector"],
        "options": [
            {
                "description": "Image source",
                "mandatory": True,
                "options": [
                    {"package": "orvale-camera-streamer", "description": "Camera on the device",
                     "icon": "photo_camera"},
                    {"package": "demo-conveyor-sim", "description": "Simulated conveyor",
                     "icon": "science", "additionalNeeded": ["orvale-camera-streamer"]},
                ],
            },
            {
                "description": "Report results",
                "mandatory": False,
                "options": [
                    {"package": "orvale-alarm-manager", "description": "Alarms by e-mail",
                     "icon": "notifications_active"},
                    {"package": "orvale-cloud-connector", "description": "Orvale Cloud",
                     "icon": "cloud_upload", "additionalNeeded": ["orvale-alarm-manager"]},
                ],
            },
        ],
    },
    # Minimal on purpose: no icons, no additionalNeeded, one answer without a package.
    {
        "description": "Remote service access",
        "options": [
            {
                "description": "Tunnel",
                "mandatory": False,
                "options": [
                    {"package": "orvale-vpn-client", "description": "VPN client"},
                ],
            },
            {
                "description": "Shell",
                "mandatory": True,
                "options": [
                    {"package": "orvale-remote-shell", "description": "Web shell"},
                    {"description": "No shell"},
                ],
            },
        ],
    },
]
