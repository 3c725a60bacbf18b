#!/usr/bin/env python3
"""A local stand-in for the OpenAI Chat Completions API, for tests.

Start: ``python3 fake_openai.py [--score N] [--delay SECONDS] [--control JSON] [--no-record]``.  The server
listens on 127.0.0.1 on a free port and prints ``PORT <number>`` as its first line on standard
output.  Point the worker at it with ``OPENAI_BASE_URL=http://127.0.0.1:<port>/v1``.  It runs until
it is terminated (SIGTERM or SIGINT).

Chat completions (POST to any path ending in "/chat/completions") are answered by the task that
the request's ``response_format.json_schema.name`` names, reading the JSON of the last user
message:

* "translations": every item becomes ``"[<target_language>] " + source`` (the tag goes after a
  leading Markdown heading, list or quote marker); placeholders survive.
* "judgments": every item gets the default score (9, or ``--score``) with feedback "Fine." and
  reasoning "Deterministic judge.", unless a score rule matches its source (below).
* "backtranslations": every item's "text" with its first "[xx] " tag removed (so the source).
* no response_format: the last user message prefixed with "[fake] ".

Control endpoint: ``POST /_control`` with a JSON object; each member given replaces that setting
(``{"reset": true}`` first restores the start state and forgets recorded requests):

* ``"score": 7`` default judge score; ``"delay": 0.2`` seconds to wait before each answer;
  ``"hold": true`` holds every answer, those already waiting included, until ``"hold": false``.
* ``"scores": [{"pattern": "Hello", "values": [3, 9]}]`` judge scores for items whose source
  contains the pattern: the n-th judgement of such an item gets ``values[n]`` (the last one
  repeats).
* ``"mangle": [{"pattern": "%d", "times": 1}]`` the first ``times`` translations of matching
  sources lose their placeholders and format specifiers (``times`` null: always).
* ``"omit": [{"pattern": "Two", "times": 1}]`` the first ``times`` translation replies leave out the
  items whose source contains the pattern (``times`` null: always).
* ``"replace": [{"pattern": "Two", "text": "", "times": 1, "repeat": 1}]`` the first ``times``
  translations of matching sources are ``text``, ``repeat`` times over (``times`` null: always):
  an empty answer, a renamed reference, an answer far longer than its source.
* ``"lone_surrogate": [{"pattern": "Two", "times": 1}]`` translations of matching sources end in
  half an emoji: a lone surrogate, written as the JSON escape ``\\ud83d`` (``times`` null: always).
* ``"failures": [{"status": 429, "count": 2, "marker": "Hello", "code": "rate_limit_exceeded",
  "retry_after": "0", "task": "translations"}]`` answer matching requests with that HTTP status
  and an OpenAI error body (``code`` "insufficient_quota" makes a quota error).  ``count`` null
  or absent means always; ``marker`` (optional) limits the rule to request bodies containing the
  text, and ``markers`` (optional) to those containing each of its texts; ``task`` (optional) to one task; ``min_items`` (optional) to requests whose user message
  holds at least that many items; ``echo_key`` (optional) quotes the request's key in the error
  message, as some servers do.  Instead of a status, ``"malformed": true`` answers 200 with
  content that is not JSON, and ``"cut_off": true`` answers 200 with finish_reason "length" and
  half a reply, and ``"hang": true`` reads the request and never answers it (the connection
  stays open until the client gives up; the request is recorded with status 0 when it arrives), and
  ``"drop": true`` reads the request and closes the connection without a reply (recorded with
  status 0).  Rules are tried in order; the first matching one is used.

* ``"silent_after": 4`` answers the first 4 chat requests that arrive from then on and no later
  one: each is read, recorded with status 0 when it arrives, and held open as ``"hang"`` holds it
  (an address that goes silent in the middle of a job).  ``null`` answers again.

* ``"fail": [{"pattern": "stripes"}]`` fails the units whose source contains the pattern: a
  translation request holding such an item gets a reply cut off at its length limit, so the worker
  splits the batch until that unit stands alone and fails ("the model's reply was cut off") while
  the others of its batch are translated.

``GET /_requests`` returns the recorded chat requests as a JSON array in the order they were
answered: ``{"path", "task", "authorization", "body", "started", "finished", "status"}``.  The
Authorization header is recorded for tests to compare but is never printed.  ``GET /_stats``
returns ``{"requests": n, "in_flight": n, "max_in_flight": n}``.  With ``--no-record`` requests are
counted but not kept (a long benchmark sends hundreds of thousands), and ``/_requests`` is empty.
"""

import argparse
import json
import re
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PLACEHOLDER = re.compile(r"%(?:\d+\$)?[-+0#]*\d*(?:\.\d+)?(?:ll|l|h)?[@dDiuUxXfFeEgGsScCp%]|\{\{[^{}]*\}\}|\{[^{}]*\}")
TAG = re.compile(r"\[[a-zA-Z]{2,3}(?:-[A-Za-z0-9]+)?\] ")
LINE_MARK = re.compile(r"^(#{1,6} |[-*+] |\d+[.)] |> )?")


class State:
    def __init__(self, score, delay, control, record=True):
        self.lock = threading.Lock()
        self.record = record
        self.start = {"score": score, "delay": delay}
        self.start.update(control or {})
        self.reset()

    def reset(self):
        self.score = self.start.get("score", 9)
        self.delay = self.start.get("delay", 0.0)
        self.hold = self.start.get("hold", False)
        self.scores = [dict(r, seen=0) for r in self.start.get("scores", [])]
        self.mangle = [dict(r, used=0) for r in self.start.get("mangle", [])]
        self.omit = [dict(r, used=0) for r in self.start.get("omit", [])]
        self.replace = [dict(r, used=0) for r in self.start.get("replace", [])]
        self.lone_surrogate = [dict(r, used=0) for r in self.start.get("lone_surrogate", [])]
        self.failures = [dict(r, used=0) for r in self.start.get("failures", [])]
        self.fail = list(self.start.get("fail", []))
        self.silent_after = self.start.get("silent_after")
        self.arrived = 0
        self.requests = []
        self.answered = 0
        # Requests still being answered stay counted: a reset does not end them.
        self.in_flight = getattr(self, "in_flight", 0)
        self.max_in_flight = self.in_flight

    def apply(self, control):
        with self.lock:
            if control.get("reset"):
                self.reset()
            if "score" in control:
                self.score = control["score"]
            if "delay" in control:
                self.delay = float(control["delay"])
            if "hold" in control:
                self.hold = bool(control["hold"])
            if "scores" in control:
                self.scores = [dict(r, seen=0) for r in control["scores"]]
            if "mangle" in control:
                self.mangle = [dict(r, used=0) for r in control["mangle"]]
            if "omit" in control:
                self.omit = [dict(r, used=0) for r in control["omit"]]
            if "replace" in control:
                self.replace = [dict(r, used=0) for r in control["replace"]]
            if "lone_surrogate" in control:
                self.lone_surrogate = [dict(r, used=0) for r in control["lone_surrogate"]]
            if "failures" in control:
                self.failures = [dict(r, used=0) for r in control["failures"]]
            if "fail" in control:
                self.fail = list(control["fail"])
            if "silent_after" in control:
                self.silent_after, self.arrived = control["silent_after"], 0

    def gone_silent(self):
        """Counts a chat request that arrived; True once more have arrived than are answered."""
        with self.lock:
            self.arrived += 1
            return self.silent_after is not None and self.arrived > self.silent_after

    def failure_for(self, raw_body, task, items):
        with self.lock:
            for rule in self.failures:
                if rule.get("count") is not None and rule["used"] >= rule["count"]:
                    continue
                if rule.get("marker") and rule["marker"] not in raw_body:
                    continue
                if any(marker not in raw_body for marker in rule.get("markers", [])):
                    continue
                if rule.get("task") and rule["task"] != task:
                    continue
                if items < rule.get("min_items", 0):
                    continue
                rule["used"] += 1
                return rule
        return None

    def held(self):
        with self.lock:
            return self.hold

    def fails(self, task, payload):
        """True for a translation request that holds a unit to fail."""
        if task != "translations" or not isinstance(payload, dict):
            return False
        with self.lock:
            return any(rule["pattern"] in item.get("source", "") for rule in self.fail
                       for item in payload.get("items", []) if isinstance(item, dict))

    def judge_score(self, source):
        with self.lock:
            for rule in self.scores:
                if rule["pattern"] in source:
                    values = rule["values"]
                    value = values[min(rule["seen"], len(values) - 1)]
                    rule["seen"] += 1
                    return value
            return self.score

    def mangles(self, source):
        return self.matches(self.mangle, source)

    def omits(self, source):
        return self.matches(self.omit, source)

    def replacement(self, source):
        rule = self.matches(self.replace, source)
        return rule["text"] * rule.get("repeat", 1) if rule else None

    def matches(self, rules, source):
        """The first rule whose pattern the source holds and that has uses left, or None."""
        with self.lock:
            for rule in rules:
                if rule["pattern"] in source and (rule.get("times") is None or rule["used"] < rule["times"]):
                    rule["used"] += 1
                    return rule
        return None


def answer(state, task, payload):
    items = payload.get("items", []) if isinstance(payload, dict) else []
    if task == "translations":
        lang = payload.get("target_language", "xx")
        out = []
        for item in items:
            source = item.get("source", "")
            if state.omits(source):
                continue
            body = source.strip()
            mark = LINE_MARK.match(body).group(0)
            text = f"{mark}[{lang}] {body[len(mark):]}"
            if state.mangles(source):
                text = PLACEHOLDER.sub("", text)
            replaced = state.replacement(source)
            if replaced is not None:
                text = replaced
            if state.matches(state.lone_surrogate, source):
                text += "\ud83d"  # sent as an escape: json.dumps writes ASCII
            out.append({"id": item["id"], "translation": text})
        return {"translations": out}
    if task == "judgments":
        return {"judgments": [{"id": item["id"], "score": state.judge_score(item.get("source", "")),
                               "feedback": "Fine.", "reasoning": "Deterministic judge."} for item in items]}
    if task == "backtranslations":
        return {"backtranslations": [{"id": item["id"], "text": TAG.sub("", item.get("text", ""), count=1)}
                                     for item in items]}
    return None


def make_handler(state):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):  # keep headers and bodies off every output
            pass

        def send_json(self, status, value, headers=None):
            data = json.dumps(value).encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            for key, val in (headers or {}).items():
                self.send_header(key, val)
            self.end_headers()
            self.wfile.write(data)

        def read_body(self):
            length = int(self.headers.get("Content-Length") or 0)
            return self.rfile.read(length).decode("utf-8", "replace") if length else ""

        def do_GET(self):
            if self.path == "/_requests":
                with state.lock:
                    self.send_json(200, list(state.requests))
            elif self.path == "/_stats":
                with state.lock:
                    self.send_json(200, {"requests": state.answered, "in_flight": state.in_flight,
                                        "max_in_flight": state.max_in_flight})
            else:
                self.send_json(404, {"error": {"message": "not found", "type": "invalid_request_error"}})

        def do_POST(self):
            raw = self.read_body()
            if self.path == "/_control":
                try:
                    state.apply(json.loads(raw or "{}"))
                except (ValueError, AttributeError, TypeError) as error:
                    self.send_json(400, {"error": str(error)})
                    return
                self.send_json(200, {"ok": True})
                return
            if not self.path.endswith("/chat/completions"):
                self.send_json(404, {"error": {"message": "Unknown path", "type": "invalid_request_error"}})
                return
            with state.lock:
                state.in_flight += 1
                state.max_in_flight = max(state.max_in_flight, state.in_flight)
                delay = state.delay
            record = {"path": self.path, "authorization": self.headers.get("Authorization", ""),
                      "started": time.time()}
            try:
                hang = self.chat(raw, record, delay)
            finally:
                with state.lock:
                    state.in_flight -= 1
                self.answered(record)
            if hang:
                # The handler's thread ends with the server; the client sees an open connection.
                threading.Event().wait()

        def answered(self, record):
            # Recorded before the reply is written, so a client that has read its reply always
            # finds the request among the recorded ones.
            with state.lock:
                if "finished" not in record:
                    record["finished"] = time.time()
                    state.answered += 1
                    if state.record:
                        state.requests.append(record)

        def chat(self, raw, record, delay):
            try:
                body = json.loads(raw)
            except ValueError:
                body = None
            record["body"] = body
            task = ""
            if isinstance(body, dict):
                task = (((body.get("response_format") or {}).get("json_schema") or {}).get("name")) or ""
            record["task"] = task
            if state.gone_silent():
                record["status"] = 0
                return True
            if delay:
                time.sleep(delay)
            while state.held():
                time.sleep(0.02)
            user = []
            if isinstance(body, dict) and isinstance(body.get("messages"), list):
                user = [m.get("content", "") for m in body["messages"]
                        if isinstance(m, dict) and m.get("role") == "user"]
            last = user[-1] if user else ""
            try:
                payload = json.loads(last)
            except ValueError:
                payload = None
            items = len(payload.get("items", [])) if isinstance(payload, dict) else 0
            rule = state.failure_for(raw, task, items)
            if rule and rule.get("hang"):
                record["status"] = 0
                return True
            if rule and rule.get("drop"):
                record["status"] = 0
                self.close_connection = True
                return False
            if rule and not (rule.get("malformed") or rule.get("cut_off")):
                status = int(rule.get("status", 500))
                record["status"] = status
                defaults = {401: "invalid_api_key", 429: "rate_limit_exceeded"}
                code = rule.get("code") or defaults.get(status, "server_error")
                headers = {"Retry-After": str(rule["retry_after"])} if rule.get("retry_after") is not None else {}
                message = {"invalid_api_key": "Incorrect API key provided.",
                           "insufficient_quota": "You exceeded your current quota."}.get(code, "Simulated failure.")
                if rule.get("echo_key"):
                    key = self.headers.get("Authorization", "").removeprefix("Bearer ")
                    message = f"Incorrect API key provided: {key}."
                self.answered(record)
                self.send_json(status, {"error": {"message": message, "type": code, "code": code}}, headers)
                return
            record["status"] = 200
            if not isinstance(body, dict) or not isinstance(body.get("messages"), list):
                record["status"] = 400
                self.answered(record)
                self.send_json(400, {"error": {"message": "Bad request", "type": "invalid_request_error"}})
                return
            finish = "stop"
            result = None if rule and rule.get("malformed") else answer(state, task, payload)
            if rule and rule.get("malformed"):
                content = "this is not JSON {"
            else:
                content = json.dumps(result) if result is not None else "[fake] " + last
            if (rule and rule.get("cut_off")) or state.fails(task, payload):
                content, finish = content[: len(content) // 2], "length"
            self.answered(record)
            self.send_json(200, {
                "id": "chatcmpl-fake",
                "object": "chat.completion",
                "created": int(time.time()),
                "model": body.get("model", ""),
                "choices": [{"index": 0, "finish_reason": finish,
                             "message": {"role": "assistant", "content": content, "refusal": None}}],
                "usage": {"prompt_tokens": 1, "completion_tokens": 1, "total_tokens": 2},
            })

    return Handler


def main():
    parser = argparse.ArgumentParser(description="Fake OpenAI Chat Completions server")
    parser.add_argument("--score", type=int, default=9)
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--control", default="", help="initial control JSON (as for POST /_control)")
    parser.add_argument("--no-record", action="store_true", help="count requests without keeping them")
    options = parser.parse_args()
    state = State(options.score, options.delay, json.loads(options.control) if options.control else None,
                  record=not options.no_record)
    server = ThreadingHTTPServer(("127.0.0.1", 0), make_handler(state))
    server.daemon_threads = True
    print(f"PORT {server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
