"""Shared core of the local stand-ins for outside HTTP APIs used by the tests.

The server listens on 127.0.0.1 at a free port and prints that port as its first line. The test
drives it through standard input, one JSON command per line, each answered by one JSON line:
  {"op": "route", "method": "GET", "path": "/v1/apps", "status": 200, "body": {...} or "text",
   "contentType": "application/json"}      fixed answer for a method and path (query included)
  {"op": "requests"}                        every request received so far
  {"op": "hold", "method": "PATCH", "path": "/v1/x"}
                                            requests of that method and path are recorded as they
                                            arrive, then answered only once released
  {"op": "release"}                         answers every held request, and holds no more
  {"op": "reset"}                           forget requests and routes, and release
  {"op": "set", "key": "...", "value": ...} a value the API's own logic reads
Paths are matched after percent-decoding; each recorded request keeps both forms ("path", "rawPath"). The server stops when its standard input closes.
"""

import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote


class FakeServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, responder):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.responder = responder
        self.routes = {}
        self.log = []
        self.state = {}
        self.lock = threading.Lock()
        self.held = set()
        self.released = threading.Event()

    @property
    def base_url(self):
        return "http://127.0.0.1:%d" % self.server_address[1]


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _handle(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = unquote(self.path)
        entry = {
            "method": self.command,
            "path": path,
            "rawPath": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
        }
        server = self.server
        key = "%s %s" % (self.command, path)
        with server.lock:
            server.log.append(entry)
            held = server.released if key in server.held else None
        if held is not None:
            held.wait()
        with server.lock:
            route = server.routes.get(key)
        if route is not None:
            status, payload, content_type = route["status"], route.get("body", ""), route.get("contentType")
        else:
            answer = server.responder(server, self.command, path, entry)
            if answer is None:
                answer = (404, {"errors": [{"status": "404", "title": "Not found", "detail": path}]})
            status, payload = answer[0], answer[1]
            content_type = answer[2] if len(answer) > 2 else None
        if isinstance(payload, (dict, list)):
            data = json.dumps(payload).encode("utf-8")
            content_type = content_type or "application/json"
        elif isinstance(payload, bytes):
            data = payload
        else:
            data = str(payload).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type or "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_POST = do_PATCH = do_PUT = do_DELETE = _handle


def _command(server, command):
    op = command.get("op")
    with server.lock:
        if op == "route":
            server.routes["%s %s" % (command["method"], command["path"])] = command
        elif op == "requests":
            return {"requests": list(server.log)}
        elif op == "hold":
            server.held.add("%s %s" % (command["method"], command["path"]))
        elif op in ("release", "reset"):
            server.held.clear()
            server.released.set()
            server.released = threading.Event()
            if op == "reset":
                server.log.clear()
                server.routes.clear()
        elif op == "set":
            server.state[command["key"]] = command.get("value")
        else:
            return {"error": "unknown op %r" % op}
    return {"ok": True}


def serve(responder):
    server = FakeServer(responder)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    for line in sys.stdin:
        if not line.strip():
            continue
        print(json.dumps(_command(server, json.loads(line))), flush=True)
    server.shutdown()
