#!/usr/bin/env python3
"""A stand-in for the crash and usage reporting endpoint, on 127.0.0.1.

Prints the port it listens on as its first line. Every POST is kept with its path, its
"X-Reporting-Key" header and its JSON body; GET /received answers them as a JSON array.
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

received = []
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        try:
            body = json.loads(raw)
        except ValueError:
            self._answer(400, {"error": "not JSON"})
            return
        with lock:
            received.append({"path": self.path, "key": self.headers.get("X-Reporting-Key"), "body": body})
        self._answer(200, {"ok": True})

    def do_GET(self):
        if self.path != "/received":
            self._answer(404, {"error": "unknown"})
            return
        with lock:
            self._answer(200, list(received))


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
