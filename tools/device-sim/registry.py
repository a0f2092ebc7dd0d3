"""The registry a device's launcher downloads from, served on loopback."""

import json
import os
import re
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

TERMS_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*\.txt$")
IMAGE_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*\.png$")
IMAGES_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")


class Registry:
    def __init__(self, port, catalog, bundles, terms_dir, build_number,
                 placeholder_base=None, log=print,
                 catalog_content_type="application/json; charset=utf-8"):
        """`placeholder_base`: when set, that base URL is replaced by our own in
        the served catalog and bundle documents. `catalog_content_type`: the
        Content-Type of /data.json (the body is UTF-8 whatever it says)."""
        self.catalog = catalog
        self.catalog_content_type = catalog_content_type
        self.bundles = bundles
        self.terms_dir = os.path.realpath(terms_dir)
        self.build_number = build_number
        self.placeholder_base = placeholder_base.rstrip("/") if placeholder_base else None
        self.log = log
        registry = self

        class Handler(BaseHTTPRequestHandler):
            server_version = "orvale-device-sim"

            def do_GET(self):
                registry._get(self)

            def log_message(self, fmt, *args):
                registry.log("[registry] %s %s" % (self.address_string(), fmt % args))

        self.server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.base = "http://127.0.0.1:%d" % self.port
        self._thread = None

    def start(self):
        self._thread = threading.Thread(target=self.server.serve_forever, name="registry", daemon=True)
        self._thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()

    def registry_conf(self):
        return {"items": [{
            "name": "device-sim",
            "public_data_url": self.base + "/data.json",
            "public_bundle_url": self.base + "/bundle.json",
        }]}

    def _document(self, path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if self.placeholder_base:
            text = text.replace(self.placeholder_base, self.base)
        return text

    def _route(self, path):
        """(content type, text) for a path, or None."""
        json_type = "application/json; charset=utf-8"
        if path == "/data.json":
            return self.catalog_content_type, self._document(self.catalog)
        if path == "/bundle.json":
            return json_type, self._document(self.bundles)
        if path == "/version.json":
            return json_type, json.dumps({"build_number": self.build_number})
        if path in ("/registry.conf", "/orvale-registry.conf"):
            return json_type, json.dumps(self.registry_conf(), indent=2)
        if path.startswith("/terms/"):
            name = path[len("/terms/"):]
            if not TERMS_NAME.match(name):
                return None
            file = os.path.realpath(os.path.join(self.terms_dir, name))
            if os.path.dirname(file) != self.terms_dir:
                return None
            with open(file, encoding="utf-8") as f:
                return "text/plain; charset=utf-8", f.read()
        if path.startswith("/images/") and IMAGE_NAME.match(path[len("/images/"):]):
            # Pictures that API documents show; bytes, sent as they are.
            with open(os.path.join(IMAGES_DIR, path[len("/images/"):]), "rb") as f:
                return "image/png", f.read()
        return None

    def _get(self, handler):
        path = urlsplit(handler.path).path
        try:
            found = self._route(path)
        except FileNotFoundError as e:
            self.log("[registry] missing file for %s: %s" % (path, e.filename))
            found = None
        except (OSError, UnicodeDecodeError) as e:
            self.log("[registry] cannot read file for %s: %s" % (path, e))
            handler.send_error(500, "Cannot read document")
            return
        if found is None:
            handler.send_error(404, "Not found")
            return
        content_type, text = found
        body = text if isinstance(text, bytes) else text.encode("utf-8")
        handler.send_response(200)
        handler.send_header("Content-Type", content_type)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)
