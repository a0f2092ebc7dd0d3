#!/usr/bin/env bash
# The device simulator against a real broker: state, install, login, malformed commands, registry.
exec /usr/bin/python3 "$ORVALE_SOURCE_DIR/tools/device-sim/selftest.py"
