"""Translation worker of the Parlvane service.

Parlvane starts this script as ``python3 -u helper.py`` and talks to it one request at a time:

* Request: one compact UTF-8 JSON line on standard input, ``{"method": ..., "args": [...]}``.
* Reply: exactly one JSON line on standard output, ``{"result": ...}`` or ``{"error": "..."}``;
  an error that OpenAI's answer explains also carries ``"kind"``: "apiKey" (HTTP 401, or no key given),
  "insufficientCredits" (429 "insufficient_quota"), "rateLimited" (429), "serverError" (5xx),
  "connectionError" (no connection could be made: refused, no such host, TLS failed, or connecting
  timed out) or "noAnswer" (the connection stood and the request went out, but no answer came: it
  timed out, or the connection was dropped without a reply).
  Nothing else is ever written to standard output; diagnostics go to standard error as lines that
  begin with a bracketed tag ("[Helper]", "[OpenAI]", "[Job]").  Blank request lines get no reply.
* The script exits when standard input reaches end of file.

Methods and positional arguments:

* ``performTranslation`` (source language, target language, text, parameters, model, API key)
  -> the translated text.
* ``perform_batch_translation`` (source language, target language, [texts], parameters, model,
  API key) -> an array of translated texts in the same order.
* ``retranslate_unit`` (source text, current target, source language, target language,
  parameters, user note, model, API key, XLIFF path, unit id, glossary, skip judging)
  -> JSON text ``{"translation", "score", "feedback", "reasoning", "attemptCount"}``; "score" is
  left out when the unit was not judged, "feedback" and "reasoning" too when judging is skipped;
  "structureIssues" names what the translation lost or invented of the source's placeholders,
  markup and blocks, when it did not pass those checks.
  The XLIFF file is only read, for the neighbouring units that serve as context; a unit id it
  does not hold is an error, and nothing is asked of OpenAI.
* ``backtranslate_texts`` ([texts], source language, target language[, model, API key])
  -> JSON text ``{"backtranslations": [...]}``, one per text, translated from the target language
  back into the source language.  The service sends only the first three arguments; the model and
  key are then those of the most recent request this process served, else the environment
  variables ``LIRN_MODEL`` and ``OPENAI_API_KEY``.
* ``process_xliff`` (input path, output path, source language, target language, parameters,
  model, API key, batch size, concurrency limit, score threshold, maximum attempts, progress path,
  skip judging, glossary, skip back-translation) -> JSON text
  ``{"outputPath", "totalUnits", "completedUnits", "failedUnits", "failedUnitIds", "judgedUnits",
  "uncheckedUnits", "unitScores"}`` where "judgedUnits" counts the translated units whose judging
  was asked for (those a job that keeps translated units left as they were are not among them),
  "uncheckedUnits" those of them whose judging could not be had (its requests failed or went
  unanswered), and "unitScores" holds one object per
  unit in document order: "unitId", "score" (0 to 10, or -1 when not judged), "feedback", "reasoning", "attemptCount", "backTranslation", and for a unit
  that could not be translated "failure", why, and for one placed although its translation did not
  pass the checks of placeholders, markup and blocks on any attempt "structureIssues", what it lost
  or invented; and "kind" when the job stopped asking before its end (below).  The output file
  is the input with only the targets of translated units changed or added, written atomically.

Progress of ``process_xliff`` is appended to the progress path as JSON lines with the members
"event_type", "window_index", "total_windows", "units_completed", "units_failed", "units_total",
"current_unit_ids", "message", "unit_id" and "unit_index".  Event types: "job_started",
"window_started", "unit_completed", "unit_failed", "window_completed", "job_completed".  A window
is one batch of units.  When the progress path is empty the same lines go to standard error,
each prefixed with "@@PROGRESS@@".

A job is refused as a whole (an "error" reply) when OpenAI rejects the key (401, 403), the model
(404) or the account's quota (429 "insufficient_quota"), when OpenAI cannot be reached at all or
has answered no request in time, and when no unit could be translated.  Otherwise failed units are
reported in "failedUnitIds" and keep their old target.  Rate limits (429), 408, 409, server errors
(5xx) and dropped connections are retried with back-off (Retry-After is honoured).  A request that
gets no answer within the time-out is sent once more at once; when that one times out too, the
model has stopped answering: the job asks nothing more, ends the requests still waiting at once,
and every unit not yet translated fails ("The model did not answer within N seconds", kind
"noAnswer"); translations already made are kept, unjudged where their judging was cut
short.  The result then carries that kind, so that the caller asks nothing more of the address
either.  A malformed model reply, or a reply body larger than 8 MB (not read to its
end), is asked for again; a reply that was cut off is asked for again in two halves.  Every text
of a reply has U+FFFD in place of characters that could not be sent again or written as XML (a
half of a surrogate pair, a control character).  An empty answer for a unit, or one tens of times
longer than its source, is a failed attempt: the unit is asked again, and fails when no attempt
gives it a translation.  Units that arrive with a target are judged and back-translated but never
retranslated.

Environment: ``OPENAI_BASE_URL`` (default https://api.openai.com/v1), ``LIRN_OPENAI_TIMEOUT``
(seconds per HTTP request, default 120), ``LIRN_OPENAI_RETRY_DELAY`` (first back-off delay in
seconds, default 1; doubled on each retry).  The API key is never written anywhere.
"""

from __future__ import annotations

import concurrent.futures
import contextlib
import http.client
import itertools
import json
import os
import random
import re
import shutil
import socket
import sys
import tempfile
import threading
import time
import traceback
import urllib.error
import urllib.parse
import urllib.request
import weakref
import xml.parsers.expat
from collections import deque
from dataclasses import dataclass, field
from typing import BinaryIO, Callable, Iterable, Iterator, Optional

DEFAULT_BASE_URL = "https://api.openai.com/v1"
DEFAULT_MODEL = "gpt-5.4-mini"
DEFAULT_BATCH_SIZE = 10
DEFAULT_CONCURRENCY = 10
DEFAULT_THRESHOLD = 8
DEFAULT_MAX_ATTEMPTS = 3
# Scores run from 0 to 10; a threshold above them, or many attempts, would only buy more requests.
HIGHEST_SCORE = 10
MOST_ATTEMPTS = 10
# Characters of neighbouring text shown to the model on each side of a batch.
CONTEXT_CHARS = 500
HTTP_TRIES = 4
RETRYABLE_STATUS = (408, 409, 429)
# A request that got no answer in time is sent once more, no more; when that one gets none either,
# the job stops asking: a silent address would otherwise hold every batch for two time-outs.
TIMEOUT_TRIES = 2
REPLY_TRIES = 3
MAX_RETRY_AFTER = 60.0
# No answer of a few batches comes near this; a body past it is not read to its end.
MAX_REPLY_BYTES = 8 * 1024 * 1024
# An answer this many times the length of its source, and a few words more, is no translation.
ANSWER_GROWTH = 20
ANSWER_SLACK = 200
# A translation that loses or invents a placeholder, tag or Markdown mark is never rated above this.
STRUCTURE_SCORE_CAP = 4

# ---------------------------------------------------------------------------------------------
# Output channels and secret masking

# Replies and diagnostics are written as UTF-8 bytes whatever the locale says.
_reply_out = sys.stdout.buffer
_diag_out = sys.stderr.buffer
# Anything a library might print must not be taken for a reply.
sys.stdout = sys.stderr
_out_lock = threading.Lock()
_known_secrets: set[str] = set()
_SECRET_PATTERNS = [
    re.compile(r"sk-[A-Za-z0-9_\-*.]{12,}"),
    re.compile(r"(?i)(bearer\s+)\S+"),
]


def mask(text: str) -> str:
    """Removes every API key this process has seen, and anything that looks like one."""
    text = str(text)
    for secret in sorted(_known_secrets, key=len, reverse=True):
        if secret:
            text = text.replace(secret, "***")
    text = _SECRET_PATTERNS[0].sub("sk-***", text)
    return _SECRET_PATTERNS[1].sub(lambda m: m.group(1) + "***", text)


def remember_secret(key: str) -> None:
    if key and len(key) >= 4:
        _known_secrets.add(key)


def log(tag: str, message: str) -> None:
    line = mask(f"[{tag}] {message}").replace("\n", " | ")
    write_diagnostic(line)


def write_diagnostic(line: str) -> None:
    with _out_lock:
        sys.stderr.flush()
        _diag_out.write((line + "\n").encode("utf-8", "replace"))
        _diag_out.flush()


def send_reply(payload: dict) -> None:
    if "error" in payload:
        payload = dict(payload, error=mask(payload["error"]))
    text = json.dumps(payload, ensure_ascii=False, separators=(",", ":"))
    with _out_lock:
        _reply_out.write((text + "\n").encode("utf-8", "replace"))
        _reply_out.flush()


def _masked_excepthook(kind, value, tb):
    write_diagnostic(mask("".join(traceback.format_exception(kind, value, tb))).rstrip("\n"))


sys.excepthook = _masked_excepthook

# ---------------------------------------------------------------------------------------------
# Errors


class WorkerError(Exception):
    """A failure with a message fit for the user.  `kind` says what OpenAI answered, when that
    explains the failure (or a missing key): "apiKey", "insufficientCredits", "rateLimited", "serverError",
    "connectionError" or "noAnswer"; the service passes it on as an error code, so that nobody has to find
    it in a text that may also hold a document's words."""

    def __init__(self, message: str, kind: str = ""):
        super().__init__(message)
        self.kind = kind


class OpenAIError(WorkerError):
    def __init__(self, message: str, fatal: bool = False, kind: str = ""):
        super().__init__(message, kind)
        self.fatal = fatal


class TimedOut(OpenAIError):
    """OpenAI took the request and did not answer in time: asking again waits as long once more."""


class MalformedReply(WorkerError):
    pass


class CutOff(MalformedReply):
    """The reply ran out of tokens: asking again for the same items would end the same way."""


class Aborted(WorkerError):
    pass


# ---------------------------------------------------------------------------------------------
# OpenAI Chat Completions client


class OpenAIClient:
    """Chat Completions over urllib with retries; at most `concurrency` requests at a time."""

    def __init__(self, api_key: str, model: str, concurrency: int = DEFAULT_CONCURRENCY):
        if not api_key.strip():
            raise OpenAIError("No OpenAI API key was given: add your API key in Settings.", fatal=True, kind="apiKey")
        remember_secret(api_key)
        self.api_key = api_key.strip()
        self.model = model.strip() or DEFAULT_MODEL
        self.base_url = (os.environ.get("OPENAI_BASE_URL") or DEFAULT_BASE_URL).rstrip("/")
        self.timeout = _env_float("LIRN_OPENAI_TIMEOUT", 120.0)
        self.retry_delay = _env_float("LIRN_OPENAI_RETRY_DELAY", 1.0)
        self.slots = threading.BoundedSemaphore(max(1, concurrency))
        self.fatal_error: Optional[OpenAIError] = None
        # Whether OpenAI has answered any request of this client, if only with an error.
        self.answered = False
        # Set once a request got no answer twice: the model has stopped answering, and nothing
        # more is asked.
        self.silence: Optional[TimedOut] = None
        # The connections of requests in flight (gone with their requests), ended at once when
        # the model falls silent.
        self.connections: "weakref.WeakSet[http.client.HTTPConnection]" = weakref.WeakSet()
        self.connections_lock = threading.Lock()
        # After a rate limit every request of the job waits, not only the one that was refused.
        self.pause_until = 0.0
        self.pause_lock = threading.Lock()
        host = urllib.parse.urlsplit(self.base_url).hostname or ""
        handlers: list = [_TrackedHTTPHandler(self), _TrackedHTTPSHandler(self)]
        if host in ("127.0.0.1", "localhost", "::1"):
            # A system proxy must not capture requests meant for this machine.
            handlers.append(urllib.request.ProxyHandler({}))
        self.opener = urllib.request.build_opener(*handlers)

    def abort_if_failed(self) -> None:
        if self.fatal_error is not None:
            raise Aborted(str(self.fatal_error))

    def raise_if_silent(self) -> None:
        """Fails a request the job no longer makes: the model has stopped answering."""
        if self.silence is not None:
            raise TimedOut(str(self.silence), kind=self.silence.kind)

    def connected(self, connection: http.client.HTTPConnection) -> None:
        """Keeps a new connection to end it with the others, unless the model is silent by now."""
        with self.connections_lock:
            if self.silence is None:
                self.connections.add(connection)
                return
        connection.close()
        raise ConnectionAbortedError("the job has stopped asking")

    def fall_silent(self, reason: TimedOut) -> None:
        """Stops the job's asking: requests still waiting for an answer end now, not at their own
        time-outs, and no new one is made."""
        with self.connections_lock:
            if reason.fatal and self.fatal_error is None:
                self.fatal_error = reason
            if self.silence is None:
                self.silence = reason
            waiting = list(self.connections)
        for connection in waiting:
            sock = connection.sock
            if sock is not None:
                try:
                    sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def chat_json(self, system: str, user: str, schema_name: str, schema: dict) -> dict:
        """Sends one structured request and returns the reply's JSON object."""
        body = {
            "model": self.model,
            "messages": [{"role": "system", "content": system}, {"role": "user", "content": user}],
            "response_format": {
                "type": "json_schema",
                "json_schema": {"name": schema_name, "strict": True, "schema": schema},
            },
        }
        reply = self._post("/chat/completions", body)
        try:
            choice = reply["choices"][0]
            message = choice["message"]
        except (KeyError, IndexError, TypeError):
            raise MalformedReply("OpenAI reply has no choices")
        if message.get("refusal"):
            raise MalformedReply("the model refused: " + str(message["refusal"])[:200])
        if choice.get("finish_reason") == "length":
            raise CutOff("the model's reply was cut off")
        content = message.get("content")
        if not isinstance(content, str):
            raise MalformedReply("OpenAI reply has no text content")
        try:
            value = load_answer(content)
        except ValueError:
            raise MalformedReply("the model's reply is not JSON")
        if not isinstance(value, dict):
            raise MalformedReply("the model's reply is not a JSON object")
        return value

    def _post(self, path: str, body: dict) -> dict:
        data = json.dumps(body, ensure_ascii=False).encode("utf-8")
        url = self.base_url + path
        for attempt in range(1, HTTP_TRIES + 1):
            self.abort_if_failed()
            self.raise_if_silent()
            request = urllib.request.Request(
                url,
                data=data,
                method="POST",
                headers={
                    "Authorization": "Bearer " + self.api_key,
                    "Content-Type": "application/json",
                    "Accept": "application/json",
                },
            )
            retry_after: Optional[float] = None
            status_of_failure = 0
            with self.pause_lock:
                pause = self.pause_until - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            try:
                with self.slots:
                    self.abort_if_failed()
                    self.raise_if_silent()
                    raw = self._send(request)
                self.answered = True
                if len(raw) > MAX_REPLY_BYTES:
                    raise MalformedReply(f"OpenAI sent a reply larger than {MAX_REPLY_BYTES // 2**20} MB")
                try:
                    value = load_answer(raw.decode("utf-8"))
                except (UnicodeDecodeError, ValueError):
                    raise MalformedReply("OpenAI sent a reply that is not JSON")
                if not isinstance(value, dict):
                    raise MalformedReply("OpenAI sent a reply that is not a JSON object")
                return value
            except urllib.error.HTTPError as error:
                self.answered = True
                status = status_of_failure = error.code
                try:
                    detail = error.read(64 * 1024).decode("utf-8", "replace")
                except Exception:
                    detail = ""
                message, code = _openai_error_detail(detail)
                retry_after = _retry_after(error.headers)
                failure = self._classify(status, code, message, attempt)
                if failure.fatal:
                    self.fatal_error = failure
                    raise failure
                if status not in RETRYABLE_STATUS and status < 500 or attempt == HTTP_TRIES:
                    raise failure
                log("OpenAI", f"HTTP {status}, retry {attempt} of {HTTP_TRIES - 1}")
            except (TimeoutError, OSError, http.client.HTTPException) as error:
                # URLError is an OSError; so are refused and reset connections, and a request
                # that the silence of another one ended.
                self.abort_if_failed()
                self.raise_if_silent()
                reason = getattr(error, "reason", error)
                # Whether the request ever reached OpenAI tells the user where to look: at this
                # computer's network and settings, or at a model that took it and kept silent.
                connecting = getattr(reason, "while_connecting", False)
                if _timed_out(reason):
                    # Asked twice without an answer: the model has stopped answering. An address
                    # that has never answered anything fails the whole job, as no connection does.
                    if connecting:
                        silence = TimedOut(f"Could not connect to OpenAI at {self.base_url}: connecting timed out "
                                           f"after {self._seconds()}", fatal=not self.answered, kind="connectionError")
                    else:
                        silence = TimedOut(f"The model did not answer within {self._seconds()}",
                                           fatal=not self.answered, kind="noAnswer")
                    self.fall_silent(silence)
                    raise silence
                if connecting:
                    failure = OpenAIError(f"Could not connect to OpenAI at {self.base_url}: {_in_words(reason)}",
                                          kind="connectionError")
                else:
                    failure = OpenAIError(f"OpenAI closed the connection without answering: {_in_words(reason)}",
                                          kind="noAnswer")
                if attempt == HTTP_TRIES:
                    # No connection, or none that is ever answered, stops the whole job.
                    final = OpenAIError(f"{failure} (after {HTTP_TRIES} tries)", fatal=True, kind=failure.kind)
                    self.fatal_error = final
                    raise final
                log("OpenAI", f"{failure}; retry {attempt} of {HTTP_TRIES - 1}")
            delay = self.retry_delay * (2 ** (attempt - 1)) * (1 + random.random() * 0.25)
            if retry_after is not None:
                delay = min(retry_after, MAX_RETRY_AFTER)
            if status_of_failure == 429:
                with self.pause_lock:
                    self.pause_until = max(self.pause_until, time.monotonic() + delay)
            time.sleep(delay)
        raise OpenAIError("OpenAI request failed")  # not reached

    def _send(self, request: urllib.request.Request) -> bytes:
        """Sends a request and reads its reply body.  A request that gets no answer in time is sent
        once more at once, keeping its slot, so that the second time-out comes one time-out after
        the first; a time-out or failure after that is the caller's."""
        for tries in range(1, TIMEOUT_TRIES + 1):
            try:
                with self.opener.open(request, timeout=self.timeout) as response:
                    return response.read(MAX_REPLY_BYTES + 1)
            except urllib.error.HTTPError:
                raise
            except (TimeoutError, OSError, http.client.HTTPException) as error:
                if tries == TIMEOUT_TRIES or self.silence is not None or not _timed_out(getattr(error, "reason", error)):
                    raise
                log("OpenAI", f"no answer within {self._seconds()}; asking once more")
        raise OpenAIError("OpenAI request failed")  # not reached

    def _seconds(self) -> str:
        return f"{self.timeout:g} second" + ("" if self.timeout == 1 else "s")

    def _classify(self, status: int, code: str, message: str, attempt: int) -> OpenAIError:
        detail = f": {message}" if message else ""
        if status == 401:
            return OpenAIError(f"OpenAI rejected the API key (HTTP 401){detail}", fatal=True, kind="apiKey")
        if status == 403:
            return OpenAIError(f"OpenAI denied access (HTTP 403){detail}", fatal=True)
        if status == 404:
            return OpenAIError(f"OpenAI does not know model '{self.model}' or the endpoint (HTTP 404){detail}",
                               fatal=True)
        if status == 429 and code == "insufficient_quota":
            return OpenAIError(f"OpenAI quota exceeded (insufficient_quota): check the plan and billing of the "
                               f"account{detail}", fatal=True, kind="insufficientCredits")
        if status == 429:
            return OpenAIError(f"OpenAI rate limit reached (HTTP 429) after {attempt} tries{detail}",
                               kind="rateLimited")
        if status >= 500:
            return OpenAIError(f"OpenAI server error (HTTP {status}) after {attempt} tries{detail}",
                               kind="serverError")
        return OpenAIError(f"OpenAI refused the request (HTTP {status}){detail}")


def _in_words(error) -> str:
    """What a system error says, without the number the system gives it ("[Errno 111] ...")."""
    return getattr(error, "strerror", None) or str(error)


def _timed_out(reason) -> bool:
    return isinstance(reason, TimeoutError) or "timed out" in str(reason)


class _TrackedConnections:
    """Hands each connection its requests open to the client, which ends them all at once when the
    model falls silent."""

    def __init__(self, client: OpenAIClient):
        super().__init__()
        self.client = client

    def do_open(self, http_class, req, **kwargs):
        client = self.client

        def make(host, **arguments):
            connection = http_class(host, **arguments)
            plain_connect = connection.connect

            def connect():
                try:
                    plain_connect()
                except OSError as error:
                    # Nothing was sent: the request never reached OpenAI.
                    error.while_connecting = True
                    raise
                client.connected(connection)

            connection.connect = connect
            return connection

        return super().do_open(make, req, **kwargs)


class _TrackedHTTPHandler(_TrackedConnections, urllib.request.HTTPHandler):
    pass


class _TrackedHTTPSHandler(_TrackedConnections, urllib.request.HTTPSHandler):
    pass


def _env_float(name: str, default: float) -> float:
    try:
        value = float(os.environ.get(name, ""))
        return value if value >= 0 else default
    except ValueError:
        return default


# Halves of surrogate pairs and characters no XML document can carry: a JSON escape gives either,
# and neither can be sent in the next request or written to a working file.
_UNCARRIABLE = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")


def load_answer(text: str):
    """Reads JSON that OpenAI sent, with U+FFFD in every text for each character it cannot keep."""
    def clean(value):
        if isinstance(value, str):
            return _UNCARRIABLE.sub("\ufffd", value)
        if isinstance(value, list):
            return [clean(item) for item in value]
        if isinstance(value, dict):
            return {clean(key): clean(item) for key, item in value.items()}
        return value

    return clean(json.loads(text))


def _openai_error_detail(text: str) -> tuple[str, str]:
    try:
        err = load_answer(text).get("error") or {}
        return str(err.get("message") or "")[:300], str(err.get("code") or err.get("type") or "")
    except (ValueError, AttributeError):
        return text.strip()[:300], ""


def _retry_after(headers) -> Optional[float]:
    if headers is None:
        return None
    for name, scale in (("retry-after-ms", 0.001), ("Retry-After", 1.0)):
        try:
            value = headers.get(name)
            if value is not None:
                return max(0.0, float(value) * scale)
        except ValueError:
            continue
    return None


# ---------------------------------------------------------------------------------------------
# Structure that a translation must keep

_PLACEHOLDER_PATTERNS = [
    # References to a string catalogue's substitutions (%#@count@, %1$#@count@), whole: a renamed
    # one names nothing; a substitution's own argument, %arg.  Then printf and platform format
    # specifiers: %@, %d, %1$s, %.2f, %lld, %%
    re.compile(r"%(?:\d+\$)?#@[^@]*@|%arg"
               r"|%(?:\d+\$)?[-+0#]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|L|z|j|t|q)?[@dDiuUxXoOfFeEgGcCsSpaA%]"),
    re.compile(r"\{\{[^{}]*\}\}"),  # {{name}}
    re.compile(r"(?<!\{)\{(?:[A-Za-z_][\w.\-]*|\d+)?\}(?!\})"),  # {name}, {0}, {}
    re.compile(r"\$\{[^{}]+\}|\$\([A-Za-z_]\w*\)"),  # ${name}, $(NAME)
]
_TOKEN_PATTERNS = _PLACEHOLDER_PATTERNS + [
    re.compile(r"`[^`\n]+`"),  # code spans stay as written
    re.compile(r"\]\([^)\s]*\)"),  # the target of a Markdown link or image
]
_TAG = re.compile(r"</?([A-Za-z][\w:.\-]*)(?:\s[^<>]*)?/?>")
# Comments, processing instructions, CDATA sections and declarations are markup as tags are: an
# invented "<!--" hides the rest of its paragraph. Each counts whole, or by its opening alone when
# it is never closed.
_SPECIAL_MARKUP = re.compile(r"<!--(?P<comment>.*?-->)?"
                             r"|<\?(?P<target>[A-Za-z_][\w:.\-]*)(?P<instruction>.*?\?>)?"
                             r"|<!\[CDATA\[(?P<cdata>.*?\]\]>)?"
                             r"|<!(?P<name>[A-Za-z]+)(?P<declaration>[^<>]*>)?", re.DOTALL)
_MARKDOWN_MARKS = re.compile(r"\*\*|__|~~~|~~|```")
_LINE_PREFIX = re.compile(r"^[ \t]*(#{1,6}(?=\s)|[-*+](?=\s)|\d+[.)](?=\s)|>)", re.MULTILINE)
# A line that underlines a heading or stands as a rule: "===", "---", "***", "___".
_RULE_LINE = re.compile(r"^[ \t]*(=+|-{2,}|\*{3,}|_{3,})[ \t]*\r?$", re.MULTILINE)
_HEADING_LINE = re.compile(r"[ \t]*#{1,6}(?:\s|$)")
_LINE_BREAK = re.compile(r"\r\n|\r|\n")


def structure_tokens(text: str) -> list[str]:
    tokens: list[str] = []
    for pattern in _TOKEN_PATTERNS:
        tokens.extend(m.group(0) for m in pattern.finditer(text))
    for match in _TAG.finditer(text):
        tokens.append(("</" if match.group(0).startswith("</") else "<") + match.group(1).lower() + ">")
    tokens.extend(_special_markup(match) for match in _SPECIAL_MARKUP.finditer(text))
    tokens.extend(_MARKDOWN_MARKS.findall(text))
    tokens.extend("line:" + prefix.strip() if not prefix.strip()[0].isdigit() else "line:1."
                  for prefix in _LINE_PREFIX.findall(text))
    tokens.extend("line:" + rule[0] * 3 for rule in _RULE_LINE.findall(text))
    tokens.extend(_block_breaks(text))
    return tokens


def _special_markup(match: re.Match) -> str:
    if match.group("target"):
        return "<?" + match.group("target").lower() + (" ?>" if match.group("instruction") else "")
    if match.group("name"):
        return "<!" + match.group("name").lower() + (">" if match.group("declaration") else "")
    if match.group(0).startswith("<!--"):
        return "<!-- -->" if match.group("comment") else "<!--"
    return "<![CDATA[ ]]>" if match.group("cdata") else "<![CDATA["


def _block_breaks(text: str) -> list[str]:
    """Where a text's lines start a new block of a document: a blank line between lines (a new
    paragraph), and a line of text after a heading, which a heading cannot hold (a marked line is
    a block of its own, named by its marker)."""
    breaks: list[str] = []
    previous, blank = None, False
    for line in _LINE_BREAK.split(text):
        if not line.strip():
            blank = previous is not None
            continue
        if blank:
            breaks.append("block:blank line")
        elif previous is not None and _HEADING_LINE.match(previous) and not _LINE_PREFIX.match(line):
            breaks.append("block:line after a heading")
        previous, blank = line, False
    return breaks


_REFERENCE = re.compile(r"%(?:\d+\$)?#@[^@]*@")
# The count a plural form is chosen by: a substitution's %arg, or an integer format specifier.
_NUMBER = re.compile(r"%arg|%(?:\d+\$)?[-+0# ]*\d*(?:hh|h|ll|l|q|z|j|t)?[dDiuU]")
# The numbers a plural form is used for, as the note the intake gives the form ends in: "... used for
# numbers such as 1, 21, 31, 41." or "This form is used for the number 1.", from the target language's
# plural rules.
_SERVED_NUMBERS = re.compile(r"used for (?:numbers such as|the number) (\d+(?:\.\d+)?(?:, \d+(?:\.\d+)?)*)\.\Z")


def _plural_path(unit_id: str) -> tuple[str, list[str], int]:
    """A catalogue unit's key, the pieces of its variation path, and where in them its plural form
    stands (-1 for none): K::plural.one, K::sub.n.plural.one, K::plural.one.device.mac."""
    key, separator, path = unit_id.rpartition("::")
    pieces = path.split(".") if separator else []
    # A substitution's name comes first and may be any word.
    start = 2 if pieces[:1] == ["sub"] else 0
    at = pieces.index("plural", start) + 1 if "plural" in pieces[start:] else -1
    return key, pieces, at if 0 < at < len(pieces) and pieces[at] else -1


def plural_form(unit_id: str) -> str:
    """The plural form a catalogue unit is written in ("one" for K::plural.one), or ""."""
    _, pieces, at = _plural_path(unit_id)
    return pieces[at] if at >= 0 else ""


def other_form(unit_id: str) -> str:
    """The id of the "other" form beside a plural form (of the same key, substitution and device), or ""."""
    key, pieces, at = _plural_path(unit_id)
    if at < 0:
        return ""
    return key + "::" + ".".join(pieces[:at] + ["other"] + pieces[at + 1:])


def count_of(text: str) -> str:
    """The number a plural form's text is chosen by: its one integer format specifier or %arg, or ""."""
    numbers = {token for token in structure_tokens(text) if _NUMBER.fullmatch(token)}
    return numbers.pop() if len(numbers) == 1 else ""


# The plural forms that stand for one number only, by language (the whole code, else its language
# part), for the working files made before their notes named the numbers of each form.
_ONE_NUMBER_FORMS: dict[str, frozenset[str]] = {
    **dict.fromkeys(["ca", "cs", "da", "de", "el", "en", "es", "fi", "hu", "it", "ml", "mr", "nb", "nl", "no",
                     "or", "pl", "pt-pt", "ro", "sk", "sv", "ta", "te", "tr", "ur"], frozenset({"one"})),
    **dict.fromkeys(["ar", "he"], frozenset({"one", "two"})),
}


def serves_one_number(unit_id: str, note: str, language: str = "") -> bool:
    """Whether the unit is a plural form that its note says is used for one number only (German
    "one" is 1 alone; Russian "one" is also 21 and 31, French "one" also 0). A note that names no
    numbers comes from an older working file: the form's language tells."""
    form = plural_form(unit_id)
    if not form:
        return False
    match = _SERVED_NUMBERS.search(note)
    if match is not None:
        return "," not in match.group(1)
    code = language.lower().replace("_", "-")
    forms = _ONE_NUMBER_FORMS.get(code, _ONE_NUMBER_FORMS.get(code.split("-")[0], frozenset()))
    return form == "zero" or form in forms


# The forms an existing translation holds of the plural variation of a form it lacks, as the note the
# intake gives that form names them: 'one' "%arg głos", 'few' "%arg głosy", each text in double quotes
# with a quote or backslash of its own after a backslash.
_OWN_FORMS = "The translation's own forms of this variation, which this one is written like, are "
_OWN_FORM = re.compile(r"'\w+' \"((?:[^\"\\]|\\.)*)\"(?:, )?", re.DOTALL)
_ESCAPED = re.compile(r"\\(.)", re.DOTALL)


def own_forms(note: str) -> list[str]:
    """The texts of the forms a unit's note gives as its translation's own, or none."""
    at = note.rfind(_OWN_FORMS)
    if at < 0:
        return []
    forms, at = [], at + len(_OWN_FORMS)
    while (match := _OWN_FORM.match(note, at)) is not None:
        forms.append(_ESCAPED.sub(r"\1", match.group(1)))
        at = match.end()
    return forms


def has_words(text: str) -> bool:
    """Whether a text says anything besides its placeholders."""
    for pattern in _PLACEHOLDER_PATTERNS:
        text = pattern.sub(" ", text)
    return any(character.isalpha() for character in text)


def bare_form_issue(translation: str, note: str) -> str:
    """Names a plural form written as placeholders alone where every form the translation holds of
    its variation has words: a translation that moved the words of its template into its forms
    ("%arg głosów") would show bare numbers for this one."""
    forms = own_forms(note)
    if forms and all(map(has_words, forms)) and not has_words(translation):
        return "no words beside the placeholders, where the translation's own forms of this variation have them"
    return ""


def structure_issues(source: str, translation: str, own: Optional[str] = None, one_number: bool = False,
                     count: str = "") -> str:
    """Names the placeholders, tags and Markdown marks that the translation lost or invented, and the
    blank lines and lines after a heading that would change the shape of a document's block.
    A catalogue's translated template may name its substitutions in names of its own: with `own`,
    the unit's existing translation, a translation may refer to them as that one does.
    A plural form is checked by the numbers it is used for: with `one_number` (serves_one_number) the
    translation may leave its number out. With `count`, the number the key's forms are chosen by
    (count_of its "other" form), a form whose source says its number in words ("One new message")
    must show that number when it is used for several, and may when it is used for one."""
    issues = _structure_issues(source, translation, one_number, count)
    if not issues or not own:
        return issues
    own_references = set(_REFERENCE.findall(own))
    source_references = set(_REFERENCE.findall(source))
    if len(own_references) != len(source_references) or own_references == source_references:
        return issues
    return _structure_issues(_REFERENCE.sub("", source) + " " + " ".join(sorted(own_references)), translation,
                             one_number, count)


def _structure_issues(source: str, translation: str, one_number: bool = False, count: str = "") -> str:
    wanted, got = _count(structure_tokens(source)), _count(structure_tokens(translation))
    numbers = [t for t, n in wanted.items() for _ in range(n) if _NUMBER.fullmatch(t)]
    if count and not numbers:
        # The source says its number in words.
        if not one_number or got.get(count, 0):
            wanted[count] = 1
    elif one_number and len(numbers) == 1 and not got.get(numbers[0], 0):
        # A form for one number may write its count in words, when the count is the source's only number.
        del wanted[numbers[0]]
    missing = [t for t in wanted for _ in range(wanted[t] - got.get(t, 0))]
    extra = [t for t in got for _ in range(got[t] - wanted.get(t, 0))]
    parts = []
    if missing:
        parts.append("missing from the translation: " + ", ".join(_show(t) for t in missing))
    if extra:
        parts.append("not in the source: " + ", ".join(_show(t) for t in extra))
    return "; ".join(parts)


def _count(tokens: list[str]) -> dict[str, int]:
    counts: dict[str, int] = {}
    for token in tokens:
        counts[token] = counts.get(token, 0) + 1
    return counts


def _show(token: str) -> str:
    if token.startswith("block:"):
        return token[6:]
    return "line marker " + token[5:] if token.startswith("line:") else token


def unusable_answer(source: str, answer: str) -> str:
    """Why the model's answer cannot be the translation of a source that is not blank, or ""."""
    if not answer.strip():
        return "The model answered with an empty translation"
    if len(answer) > ANSWER_GROWTH * len(source) + ANSWER_SLACK:
        return f"The model answered with a text {len(answer) // len(source)} times as long as the source"
    return ""


def keep_outer_whitespace(source: str, translation: str) -> str:
    """Units are joined back into documents, so the source's surrounding white space must stay."""
    lead = source[: len(source) - len(source.lstrip())]
    trail = source[len(source.rstrip()):]
    return lead + translation.strip() + trail


def keep_line_ends(source: str, translation: str) -> str:
    """A source whose line breaks are all CR LF (or all CR) gets its translation's breaks in that form:
    the model answers with LF whatever the value holds."""
    breaks = set(_LINE_BREAK.findall(source))
    if len(breaks) != 1 or breaks == {"\n"}:
        return translation
    return _LINE_BREAK.sub(breaks.pop(), translation)


# ---------------------------------------------------------------------------------------------
# XLIFF reading and target splicing


# Bytes of a file read at a time: a unit's parts are found among the bytes read so far, and the
# bytes before the unit being read are let go.
READ_CHUNK = 256 * 1024


@dataclass(slots=True)
class XliffUnit:
    index: int
    unit_id: str
    source: str = ""
    target: Optional[str] = None
    source_span: Optional[tuple[int, int]] = None
    target_span: Optional[tuple[int, int]] = None
    target_content: Optional[tuple[int, int]] = None  # None for an empty-element target
    note: str = ""  # where the text is used (a plural form, a device): given to the model
    emptied: bool = False  # its target is marked "needs-translation": the user emptied it
    open_end: int = 0  # byte after the trans-unit start tag
    close_start: Optional[int] = None  # start of </trans-unit>, None for an empty element
    # Where a new target goes: the bytes from start to end give way to before + the escaped target +
    # after (start, end, before, after); None when the unit has no place for one.
    place: Optional[tuple[int, int, bytes, bytes]] = None


_TAG_END = re.compile(rb"""(?:[^>"']|"[^"]*"|'[^']*')*>""")
_UTF8 = re.compile(r"utf-?8", re.I)


class XliffReader:
    """Reads the units of an XLIFF 1.2 file in document order, with the byte positions of their
    parts, a piece of the file at a time: only the bytes from the start of the unit being read
    on are kept, whatever the file's size."""

    def __init__(self, handle: BinaryIO, chunk: int = READ_CHUNK):
        self.handle, self.chunk = handle, max(1, chunk)
        # Those of the file's first <file> element, once it has been read.
        self.source_language = self.target_language = ""

    def units(self) -> Iterator[XliffUnit]:
        parser = xml.parsers.expat.ParserCreate(namespace_separator=" ")
        parser.buffer_text = True
        window = bytearray()  # the file's bytes from `base` on
        base = keep = 0  # no later event needs a byte before `keep`
        ready: list[XliffUnit] = []
        unit: Optional[XliffUnit] = None
        part: Optional[tuple[str, int, int]] = None  # the source, target or note being read
        depth = 0
        text: list[str] = []
        cdata = False
        files = count = 0

        def tag_end(pos: int) -> int:
            match = _TAG_END.match(window, pos - base)
            if not match:
                raise WorkerError("unterminated tag in XLIFF")
            return match.end() + base

        def self_closing(tag_end: int) -> bool:
            return window[tag_end - base - 2:tag_end - base] == b"/>"

        def declaration(version, encoding, standalone):
            if encoding and not _UTF8.fullmatch(encoding):
                # Targets are spliced in as UTF-8 bytes, so the file must be UTF-8 as every working file is.
                raise WorkerError("The XLIFF input is not UTF-8")

        def start(name, attrs):
            nonlocal unit, part, depth, keep, files
            pos = parser.CurrentByteIndex
            if unit is None:
                keep = pos
            if part:
                depth += 1
                return
            tag = name.rsplit(" ", 1)[-1]
            if tag == "file":
                if not files:
                    self.source_language = attrs.get("source-language", "")
                    self.target_language = attrs.get("target-language", "")
                files += 1
            elif tag == "trans-unit":
                unit = XliffUnit(index=count, unit_id=attrs.get("id", ""), open_end=tag_end(pos))
            elif tag in ("source", "target", "note") and unit is not None:
                if tag == "target":
                    unit.emptied = attrs.get("state") == "needs-translation"
                part = (tag, pos, tag_end(pos))
                depth = 0
                text.clear()

        def end(name):
            nonlocal unit, part, depth, keep, count
            pos = parser.CurrentByteIndex
            if part:
                if depth > 0:
                    depth -= 1
                    return
                ftag, fstart, open_end = part
                part = None
                value = "".join(text)
                if self_closing(open_end):
                    span_end, content = open_end, None
                else:
                    span_end, content = tag_end(pos), (open_end, pos)
                if ftag == "source":
                    unit.source, unit.source_span = value, (fstart, span_end)
                elif ftag == "target":
                    unit.target, unit.target_span, unit.target_content = value, (fstart, span_end), content
                else:
                    unit.note = value
                return
            if name.rsplit(" ", 1)[-1] == "trans-unit" and unit is not None:
                if not self_closing(unit.open_end):
                    unit.close_start = pos
                unit.place = _target_place(window, base, unit)
                ready.append(unit)
                count += 1
                unit = None
            if unit is None:
                keep = pos

        def chars(data):
            if part and not cdata:
                text.append(data)

        def in_cdata(flag):
            nonlocal cdata
            cdata = flag

        parser.XmlDeclHandler = declaration
        parser.StartElementHandler = start
        parser.EndElementHandler = end
        parser.CharacterDataHandler = chars
        parser.StartCdataSectionHandler = lambda: in_cdata(True)
        parser.EndCdataSectionHandler = lambda: in_cdata(False)
        piece = self.handle.read(2)
        if piece in (b"\xff\xfe", b"\xfe\xff"):
            raise WorkerError("The XLIFF input is not UTF-8")
        while True:
            window += piece
            try:
                parser.Parse(piece, not piece)
            except xml.parsers.expat.ExpatError as error:
                raise WorkerError(f"The XLIFF input is not well-formed XML: {error}")
            yield from ready
            ready.clear()
            if not piece:
                return
            del window[:keep - base]
            base = keep
            piece = self.handle.read(self.chunk)


def escape_xml(text: str) -> str:
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "&":
            out.append("&amp;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif ch == '"':
            out.append("&quot;")
        elif ch == "'":
            out.append("&apos;")
        elif ch == "\r":
            # A reader turns a literal CR into LF: written as a reference, it reads back as written.
            out.append("&#13;")
        elif (code < 0x20 and ch not in "\t\n\r") or code in (0xFFFE, 0xFFFF) or 0xD800 <= code <= 0xDFFF:
            continue
        else:
            out.append(ch)
    return "".join(out)


_ELEMENT_NAME = re.compile(rb"<([^\s/>]+)")


def _target_place(data: bytearray, base: int, unit: XliffUnit) -> Optional[tuple[int, int, bytes, bytes]]:
    """Where the unit's new target goes: (start, end, before, after), the bytes from start to end
    giving way to before + the target + after.  `data` holds the file's bytes from `base` on, the
    unit's among them."""
    if unit.target_span is not None:
        if unit.target_content is not None:
            return unit.target_content[0], unit.target_content[1], b"", b""
        # <target/>: give it content and an end tag of the same name
        start, end = unit.target_span
        open_tag = bytes(data[start - base:end - base])
        name = _ELEMENT_NAME.match(open_tag).group(1)
        stripped = open_tag[:-1].rstrip()
        if stripped.endswith(b"/"):
            stripped = stripped[:-1].rstrip()
        return start, end, stripped + b">", b"</" + name + b">"
    if unit.source_span is not None:
        anchor, name_from = unit.source_span[1], unit.source_span[0]
        qname = _ELEMENT_NAME.match(data, name_from - base).group(1)
        target_name = qname[: len(qname) - len(b"source")] + b"target" if qname.endswith(b"source") else b"target"
        indent_from = name_from
    elif unit.close_start is not None:
        anchor, target_name, indent_from = unit.close_start, b"target", unit.close_start
    else:
        return None
    before, after = b"<" + target_name + b">", b"</" + target_name + b">"
    # The new element goes on a line of its own when the one it follows or precedes stands alone.
    # The unit's start tag ends before either, so the bytes looked at are the unit's.
    line_start = indent_from - base
    while line_start > 0 and data[line_start - 1] in b" \t":
        line_start -= 1
    if line_start > 0 and data[line_start - 1] == ord("\n"):
        indent = bytes(data[line_start:indent_from - base])
        if unit.source_span is not None:
            before = b"\n" + indent + before
        else:
            after = after + b"\n" + indent
    return anchor, anchor, before, after


class Splice:
    """Copies an XLIFF file to `out` with the targets of some of its units replaced or added.  The
    targets come in document order, each when it is ready; the bytes between them are copied as
    they stand, a piece at a time: nothing else moves, and the file is never held whole."""

    def __init__(self, source: BinaryIO, out: BinaryIO):
        self.source, self.out = source, out
        self.position = 0

    def put(self, place: Optional[tuple[int, int, bytes, bytes]], target: str) -> None:
        """Gives a unit found at `place` (XliffUnit.place) its target."""
        if place is None:
            return
        start, end, before, after = place
        self._copy(start)
        self.out.write(before + escape_xml(target).encode("utf-8") + after)
        self.source.seek(end)
        self.position = end

    def finish(self) -> None:
        self._copy(None)

    def _copy(self, end: Optional[int]) -> None:
        while end is None or self.position < end:
            piece = self.source.read(READ_CHUNK if end is None else min(READ_CHUNK, end - self.position))
            if not piece:
                return
            self.out.write(piece)
            self.position += len(piece)


class AtomicFile:
    """A file written beside `path` that takes its place at `commit`; left, it is removed, and
    `path` stays as it was."""

    def __init__(self, path: str):
        self.path = path
        fd, self.temp = tempfile.mkstemp(prefix=".tmp-", suffix=os.path.splitext(path)[1],
                                         dir=os.path.dirname(os.path.abspath(path)))
        self.handle = os.fdopen(fd, "wb")

    def commit(self) -> None:
        self.handle.flush()
        os.fsync(self.handle.fileno())
        self.handle.close()
        os.replace(self.temp, self.path)
        self.temp = ""

    def __enter__(self) -> "AtomicFile":
        return self

    def __exit__(self, *exc) -> None:
        self.handle.close()
        if self.temp:
            try:
                os.unlink(self.temp)
            except OSError:
                pass


# ---------------------------------------------------------------------------------------------
# Prompts and reply schemas


def _object_schema(properties: dict) -> dict:
    return {"type": "object", "properties": properties, "required": list(properties), "additionalProperties": False}


def _list_schema(key: str, item_properties: dict) -> dict:
    return _object_schema({key: {"type": "array", "items": _object_schema(item_properties)}})


TRANSLATION_SCHEMA = _list_schema("translations", {"id": {"type": "string"}, "translation": {"type": "string"}})
JUDGMENT_SCHEMA = _list_schema("judgments", {
    "id": {"type": "string"},
    "reasoning": {"type": "string"},
    "feedback": {"type": "string"},
    "score": {"type": "integer"},
})
BACKTRANSLATION_SCHEMA = _list_schema("backtranslations", {"id": {"type": "string"}, "text": {"type": "string"}})

_STRUCTURE_RULE = (
    "Keep every placeholder and format specifier exactly as written in the source (such as %@, %d, %1$s, "
    "%#@count@, {name}, {{count}}, ${value}), every markup tag, every code span, and all Markdown syntax "
    "(heading and list markers, emphasis marks, link targets); never add ones the source does not have."
)


def _job_notes(parameters: str, glossary: str) -> str:
    notes = []
    if parameters.strip():
        notes.append("Translation parameters: " + parameters.strip())
    if glossary.strip():
        notes.append("Glossary (use these terms exactly as given):\n" + glossary.strip())
    return ("\n\n" + "\n\n".join(notes)) if notes else ""


def translation_prompt(src: str, tgt: str, parameters: str, glossary: str) -> str:
    return (
        f"You are a professional software localisation translator. Translate each item from {src} into {tgt}.\n"
        f"- {_STRUCTURE_RULE}\n"
        "- Keep the meaning, register and line breaks of the source; translate nothing inside code spans or "
        "placeholders.\n"
        "- The context texts are neighbouring parts of the same document: use them to understand the items, "
        "never translate them.\n"
        "- When an item carries a previous translation with reviewer feedback or a user note, write an improved "
        "translation that resolves it.\n"
        "- An item's note says where its text is used, such as the plural form it must be written in; follow it.\n"
        "- Answer with every item's id unchanged and its translation only, no comments."
        + _job_notes(parameters, glossary)
    )


def judge_prompt(src: str, tgt: str, parameters: str, glossary: str) -> str:
    return (
        f"You are a strict reviewer of software translations from {src} into {tgt}. Rate each translation with "
        "an integer score from 0 (unusable) to 10 (perfect) for accuracy, fluency, terminology (the glossary "
        "must be followed), the requested parameters, and whether placeholders, format specifiers, tags and "
        "Markdown of the source are kept unchanged. 9 or 10 means publishable as is; 7 or 8 small issues; "
        "5 or 6 real errors; below 5 wrong or misleading. Give short, actionable feedback that tells a "
        "translator what to change (\"No issues.\" when there is nothing), and the reasoning behind the score."
        + _job_notes(parameters, glossary)
    )


def backtranslation_prompt(src: str, tgt: str, parameters: str, glossary: str) -> str:
    return (
        f"Translate each item literally from {src} into {tgt}, so that a reader can check what the text says. "
        "Do not improve or correct it; keep placeholders, tags and Markdown as they are. Answer with every "
        "item's id unchanged and its translation."
        + _job_notes(parameters, glossary)
    )


def _dumps(value) -> str:
    return json.dumps(value, ensure_ascii=False)


# ---------------------------------------------------------------------------------------------
# Translation engine


@dataclass
class Candidate:
    text: str
    score: int = -1
    feedback: str = ""
    reasoning: str = ""
    issues: str = ""

    def rank(self) -> tuple:
        return (not self.issues, self.score)


@dataclass
class Work:
    """One unit on its way through translation, judging and back-translation."""

    index: int
    unit_id: str
    source: str
    existing: Optional[str] = None  # a target that came with the unit: judged, kept
    emptied: bool = False  # blank because the user emptied it (XliffUnit.emptied)
    user_note: str = ""
    note: str = ""  # the unit's own note from the working file
    count: str = ""  # for a plural form, the number its key's forms are chosen by (count_of)
    attempts: int = 0
    best: Optional[Candidate] = None
    last: Optional[Candidate] = None
    error: str = ""
    kind: str = ""  # what OpenAI answered, when that explains the error
    back: str = ""
    place: Optional[tuple[int, int, bytes, bytes]] = None  # where its target goes in the file (XliffUnit.place)
    context_before: list = field(default_factory=list)
    context_after: list = field(default_factory=list)

    @property
    def blank(self) -> bool:
        return not self.source.strip()

    @property
    def failed(self) -> bool:
        return self.best is None and not self.blank

    def issues(self, text: str, language: str) -> str:
        """The structure the text lost or invented, judged by the unit's existing translation too,
        and by the numbers the plural form the unit is written in is used for; and for a form its
        translation lacked, the words its other forms have."""
        issues = (structure_issues(self.source, text, self.existing,
                                   serves_one_number(self.unit_id, self.note, language), self.count),
                  bare_form_issue(text, self.note))
        return "; ".join(issue for issue in issues if issue)


class Engine:
    def __init__(self, client: OpenAIClient, src: str, tgt: str, parameters: str = "", glossary: str = "",
                 threshold: int = DEFAULT_THRESHOLD, max_attempts: int = DEFAULT_MAX_ATTEMPTS,
                 skip_judging: bool = False, skip_back: bool = False):
        self.client = client
        self.src, self.tgt = src, tgt
        self.parameters, self.glossary = parameters, glossary
        self.threshold = _clamp(threshold, 0, HIGHEST_SCORE)
        self.max_attempts = _clamp(max_attempts, 1, MOST_ATTEMPTS)
        self.skip_judging, self.skip_back = skip_judging, skip_back

    # Round trips with strict checking of each reply: a malformed reply is asked again, and items that a
    # reply left out are asked for again on their own.  Answers nothing at all: MalformedReply.
    def _ask(self, system: str, payload: dict, schema_name: str, schema: dict, list_key: str,
             read: Callable[[dict], object]) -> dict[str, object]:
        found: dict[str, object] = {}
        remaining = [item["id"] for item in payload["items"]]
        problem = ""
        for _ in range(REPLY_TRIES):
            asked = dict(payload, items=[item for item in payload["items"] if item["id"] in remaining])
            try:
                reply = self.client.chat_json(system, _dumps(asked), schema_name, schema)
                entries = reply.get(list_key)
                if not isinstance(entries, list):
                    raise MalformedReply(f"the reply has no '{list_key}' list")
                answers: dict[str, object] = {}
                for entry in entries:
                    if not isinstance(entry, dict) or not isinstance(entry.get("id"), str):
                        raise MalformedReply("a reply entry has no id")
                    if entry["id"] in remaining and entry["id"] not in answers:
                        answers[entry["id"]] = read(entry)
                if not answers:
                    raise MalformedReply("the reply answers none of the items")
            except CutOff:
                raise
            except MalformedReply as error:
                problem = str(error)
                log("OpenAI", f"malformed reply ({problem}), asking again")
                continue
            found.update(answers)
            remaining = [key for key in remaining if key not in found]
            if not remaining:
                return found
            problem = f"{len(remaining)} items left unanswered"
            log("OpenAI", f"reply left {len(remaining)} items out, asking again")
        if found:
            return found
        raise MalformedReply(f"OpenAI kept sending malformed replies: {problem}")

    def translate(self, works: list[Work]) -> dict[int, str]:
        items, ids = [], {}
        for n, work in enumerate(works, 1):
            item = {"id": str(n), "source": work.source}
            if work.note:
                item["note"] = work.note
            if work.existing is not None and work.user_note:
                item["current_translation"] = work.existing
            if work.user_note:
                item["user_note"] = work.user_note
            if work.last is not None:
                item["previous_translation"] = work.last.text
                item["reviewer_feedback"] = work.last.feedback
                if work.last.score >= 0:
                    item["reviewer_score"] = work.last.score
            items.append(item)
            ids[str(n)] = work.index
        payload = {
            "task": "translate",
            "source_language": self.src,
            "target_language": self.tgt,
            "context_before": works[0].context_before,
            "context_after": works[-1].context_after,
            "items": items,
        }

        def read(entry):
            if not isinstance(entry.get("translation"), str):
                raise MalformedReply("a translation is not a string")
            return entry["translation"]

        found = self._ask(translation_prompt(self.src, self.tgt, self.parameters, self.glossary), payload,
                          "translations", TRANSLATION_SCHEMA, "translations", read)
        return {ids[key]: value for key, value in found.items()}

    def _translate_split(self, works: list[Work]) -> dict[int, str]:
        """Translates a batch; a batch too long for one reply is tried again in two halves.  A unit
        whose reply is cut off on its own gets no translation and the reason; the others keep theirs."""
        try:
            return self.translate(works)
        except CutOff as error:
            if len(works) < 2:
                works[0].error, works[0].kind = str(error), error.kind
                return {}
        half = len(works) // 2
        log("OpenAI", f"splitting a batch of {len(works)} units whose reply was cut off")
        texts = self._translate_split(works[:half])
        texts.update(self._translate_split(works[half:]))
        return texts

    def judge(self, pairs: list[tuple[Work, Candidate]]) -> dict[int, tuple[int, str, str]]:
        ids = {str(n): work.index for n, (work, _) in enumerate(pairs, 1)}
        payload = {
            "task": "judge",
            "source_language": self.src,
            "target_language": self.tgt,
            "items": [{"id": str(n), "source": work.source, "translation": cand.text}
                      for n, (work, cand) in enumerate(pairs, 1)],
        }

        def read(entry):
            score = entry.get("score")
            if isinstance(score, bool) or not isinstance(score, int) or not 0 <= score <= 10:
                raise MalformedReply("a score is not an integer from 0 to 10")
            if not isinstance(entry.get("feedback"), str) or not isinstance(entry.get("reasoning"), str):
                raise MalformedReply("feedback or reasoning is not a string")
            return score, entry["feedback"], entry["reasoning"]

        found = self._ask(judge_prompt(self.src, self.tgt, self.parameters, self.glossary), payload,
                          "judgments", JUDGMENT_SCHEMA, "judgments", read)
        return {ids[key]: value for key, value in found.items()}

    def backtranslate(self, texts: list[str]) -> list[Optional[str]]:
        """Translates texts of the target language back into the source language."""
        if not texts:
            return []
        ids = [str(n) for n in range(1, len(texts) + 1)]
        payload = {
            "task": "backtranslate",
            "source_language": self.tgt,
            "target_language": self.src,
            "items": [{"id": key, "text": text} for key, text in zip(ids, texts)],
        }

        def read(entry):
            if not isinstance(entry.get("text"), str):
                raise MalformedReply("a back-translation is not a string")
            return entry["text"]

        found = self._ask(backtranslation_prompt(self.tgt, self.src, self.parameters, self.glossary), payload,
                          "backtranslations", BACKTRANSLATION_SCHEMA, "backtranslations", read)
        return [found.get(key) for key in ids]

    def _judge_into(self, pairs: list[tuple[Work, Candidate]]) -> bool:
        """Judges the candidates; False when the model did not answer in time."""
        if not pairs or self.skip_judging:
            return True
        try:
            verdicts = self.judge(pairs)
        except Aborted:
            raise
        except OpenAIError as error:
            if error.fatal:
                raise
            log("Judge", f"judging failed, translations kept unjudged: {error}")
            return not isinstance(error, TimedOut)
        except MalformedReply as error:
            log("Judge", f"judging failed, translations kept unjudged: {error}")
            return True
        for work, cand in pairs:
            verdict = verdicts.get(work.index)
            if verdict is None:
                continue
            cand.score, cand.feedback, cand.reasoning = verdict
            if cand.issues:
                cand.score = min(cand.score, STRUCTURE_SCORE_CAP)
        return True

    @staticmethod
    def _note_issues(pairs: list[tuple[Work, Candidate]]) -> None:
        for _, cand in pairs:
            if cand.issues:
                cand.feedback = (f"The translation does not pass its checks ({cand.issues}). "
                                 + cand.feedback).strip()

    def _adopt(self, work: Work, cand: Candidate) -> None:
        work.last = cand
        if work.best is None or cand.rank() > work.best.rank():
            work.best = cand

    def _needs_another_try(self, work: Work) -> bool:
        if work.best is None:
            return work.attempts < self.max_attempts
        good = not work.best.issues and (self.skip_judging or work.best.score < 0
                                          or work.best.score >= self.threshold)
        return not good and work.attempts < self.max_attempts

    def run(self, works: list[Work]) -> None:
        """Translates, judges, retries and back-translates one batch; fatal errors propagate."""
        to_translate = [w for w in works if w.existing is None or w.user_note]
        to_translate = [w for w in to_translate if not w.blank]
        kept = [w for w in works if w.existing is not None and not w.user_note and not w.blank]
        for work in kept:
            work.best = Candidate(text=work.existing, issues=work.issues(work.existing, self.tgt))
            work.attempts = 1
        first_round = True
        silent = False
        pending = to_translate
        while pending:
            self.client.abort_if_failed()
            for work in pending:
                work.attempts += 1
            try:
                texts = self._translate_split(pending)
            except (OpenAIError, MalformedReply) as error:
                if isinstance(error, OpenAIError) and error.fatal:
                    raise
                texts = {}
                for work in pending:
                    work.error, work.kind = str(error), error.kind
                # A model that did not answer is not asked again, nor to judge or back-translate.
                silent = isinstance(error, TimedOut)
                if silent:
                    break
            fresh: list[tuple[Work, Candidate]] = []
            for work in pending:
                if work.index in texts:
                    problem = unusable_answer(work.source, texts[work.index])
                    if problem:
                        # No candidate: the unit is asked again, and fails if no attempt gives one.
                        work.error = problem
                        continue
                    text = keep_line_ends(work.source, keep_outer_whitespace(work.source, texts[work.index]))
                    fresh.append((work, Candidate(text=text, issues=work.issues(text, self.tgt))))
                elif not work.error:
                    work.error = "OpenAI returned no translation for this unit"
            judged = fresh + ([(w, w.best) for w in kept] if first_round else [])
            silent = not self._judge_into(judged)
            self._note_issues(judged)
            for work, cand in fresh:
                self._adopt(work, cand)
            first_round = False
            pending = [] if silent else [w for w in pending if self._needs_another_try(w)]
        if first_round and not silent:
            silent = not self._judge_into([(w, w.best) for w in kept])
            self._note_issues([(w, w.best) for w in kept])
        for work in works:
            if work.blank:
                # Nothing to translate: the unit keeps its own white space as its translation.
                work.best = Candidate(text=work.existing if work.existing is not None else work.source)
        if not self.skip_back and not silent:
            self._backtranslate_into([w for w in works if w.best is not None and not w.blank])

    def _backtranslate_into(self, works: list[Work]) -> None:
        if not works:
            return
        try:
            backs = self.backtranslate([w.best.text for w in works])
        except (OpenAIError, MalformedReply) as error:
            if isinstance(error, OpenAIError) and error.fatal:
                raise
            log("Backtranslation", f"back-translation failed, units kept without it: {error}")
            return
        for work, back in zip(works, backs):
            work.back = back or ""


def batches_in_context(works: Iterable[Work], batch_size: int,
                       wanted: Callable[[Work], bool] = lambda work: True) -> Iterator[list[Work]]:
    """The wanted works in batches of `batch_size`, in order, every work of a batch carrying the
    neighbouring source text around the batch in `works` (all of a document's units, in order), up
    to CONTEXT_CHARS on each side, the farthest text cut to fit; empty texts add nothing and are
    left out.  The works are taken as the batches are asked for, reading ahead only as far as the
    context after a batch reaches: the work per batch does not grow with the document."""
    works = iter(works)
    ahead: deque[Work] = deque()  # taken from `works`, not batched yet
    behind: deque[str] = deque()  # the nearest texts before, together CONTEXT_CHARS long when there are as many
    behind_length = 0
    while True:
        batch: list[Work] = []
        before: list[str] = []
        # The texts after the batch's last work taken while looking for another, as far as they can be context.
        passed: list[str] = []
        passed_length = 0
        while len(batch) < batch_size:
            work = ahead.popleft() if ahead else next(works, None)
            if work is None:
                break
            if wanted(work):
                if not batch:
                    before = _nearest(reversed(behind), ends=True)[::-1]
                batch.append(work)
                passed.clear()
                passed_length = 0
            elif batch and passed_length < CONTEXT_CHARS:
                passed.append(work.source)
                passed_length += len(work.source)
            if work.source:
                behind.append(work.source)
                behind_length += len(work.source)
                while behind_length - len(behind[0]) >= CONTEXT_CHARS:
                    behind_length -= len(behind.popleft())
        if not batch:
            return
        after = _nearest(itertools.chain(passed, _sources_ahead(ahead, works)))
        # Every work of the batch carries it, so that a retry of part of the batch keeps the context.
        for work in batch:
            work.context_before, work.context_after = before, after
        yield batch


def _sources_ahead(ahead: deque[Work], works: Iterator[Work]) -> Iterator[str]:
    """The sources of the works after a batch: those read ahead, then those taken for it."""
    yield from (work.source for work in ahead)
    for work in works:
        ahead.append(work)
        yield work.source


def _nearest(texts: Iterable[str], ends: bool = False) -> list[str]:
    """The first texts, nearest first, that together reach CONTEXT_CHARS, the last of them cut to
    fit: to its end with `ends` (a text before), else to its start."""
    nearest: list[str] = []
    room = CONTEXT_CHARS
    for text in texts:
        if text:
            nearest.append(text[-room:] if ends else text[:room])
            room -= len(text)
            if room <= 0:
                break
    return nearest


def run_batches(engine: Engine, batches: Iterable[list[Work]], concurrency: int,
                on_batch_start: Optional[Callable] = None, on_batch_done: Optional[Callable] = None,
                in_order: Optional[Callable[[list[Work]], None]] = None) -> None:
    """Runs the batches, at most `concurrency` at a time; the first fatal error stops everything.
    A batch is taken from `batches` only when a place is soon free for it, so that only the batches
    under way, and those done but waiting for one before them, are held.  `on_batch_start` and
    `on_batch_done` are called with a batch's number and its works as it starts and when it is done;
    `in_order`, on the calling thread, with every batch done, in the order of `batches`."""
    concurrency = max(1, concurrency)
    fatal: list[BaseException] = []

    def one(number: int, batch: list[Work]) -> bool:
        if fatal:
            return False
        if on_batch_start:
            on_batch_start(number, batch)
        try:
            engine.run(batch)
        except Aborted:
            return False
        except OpenAIError as error:
            if not error.fatal:
                raise
            fatal.append(error)
            return False
        if on_batch_done:
            on_batch_done(number, batch)
        return True

    taken: deque[tuple[concurrent.futures.Future, list[Work]]] = deque()  # in the order of `batches`

    def hand_on(wait: bool) -> None:
        while taken and (wait or taken[0][0].done()):
            future, batch = taken.popleft()
            error = future.exception()
            if error is not None:
                if not fatal:
                    fatal.append(error)
            elif future.result() and in_order and not fatal:
                in_order(batch)

    with concurrent.futures.ThreadPoolExecutor(max_workers=concurrency) as pool:
        try:
            running: set[concurrent.futures.Future] = set()
            for number, batch in enumerate(batches):
                # A few more than run at once wait, so that a place that comes free is taken at once.
                while len(running) >= 2 * concurrency:
                    running = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)[1]
                hand_on(False)
                if fatal:
                    break
                future = pool.submit(one, number, batch)
                running.add(future)
                taken.append((future, batch))
            hand_on(True)
        except BaseException as error:
            # Nothing more begins; what is under way ends as it would.
            if not fatal:
                fatal.append(error)
            raise
    if engine.client.fatal_error is not None:
        raise engine.client.fatal_error
    if fatal:
        raise fatal[0]


# ---------------------------------------------------------------------------------------------
# Progress file


class Progress:
    def __init__(self, path: str, total: int, windows: int):
        self.path, self.total, self.windows = path, total, windows
        self.completed = self.failed = 0
        self.lock = threading.Lock()
        self.fd: Optional[int] = None
        if path:
            try:
                self.fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
            except OSError as error:
                log("Job", f"cannot write progress to {path}: {error}")

    def emit(self, event: str, window: int = -1, unit_ids: Optional[list] = None, message: str = "",
             unit_id: str = "", unit_index: int = -1, outcome: Optional[dict] = None) -> None:
        with self.lock:
            if event == "unit_completed":
                self.completed += 1
            elif event == "unit_failed":
                self.failed += 1
            fields = {
                "event_type": event,
                "window_index": window,
                "total_windows": self.windows,
                "units_completed": self.completed,
                "units_failed": self.failed,
                "units_total": self.total,
                "current_unit_ids": unit_ids or [],
                "message": message,
                "unit_id": unit_id,
                "unit_index": unit_index,
            }
            if outcome is not None:
                fields["outcome"] = outcome
            line = json.dumps(fields, ensure_ascii=False, separators=(",", ":"))
            if self.fd is not None:
                # One write per line: a reader never sees two lines interleaved.
                try:
                    os.write(self.fd, (line + "\n").encode("utf-8"))
                except OSError as error:
                    log("Job", f"cannot write progress: {error}")
            elif not self.path:
                write_diagnostic("@@PROGRESS@@" + line)

    def close(self) -> None:
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


# ---------------------------------------------------------------------------------------------
# Methods


_last_credentials: dict[str, str] = {}


def _str(args: list, n: int, default: str = "") -> str:
    value = args[n] if len(args) > n else default
    return value if isinstance(value, str) else default


def _int(args: list, n: int, default: int) -> int:
    value = args[n] if len(args) > n else default
    if isinstance(value, bool):
        return default
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return value if isinstance(value, int) else default


def _clamp(value: int, lowest: int, highest: int) -> int:
    return max(lowest, min(highest, value))


def _bool(args: list, n: int, default: bool = False) -> bool:
    value = args[n] if len(args) > n else default
    return value if isinstance(value, bool) else default


def _texts(args: list, n: int) -> list[str]:
    value = args[n] if len(args) > n else None
    if not isinstance(value, list) or not all(isinstance(t, str) for t in value):
        raise WorkerError("expected an array of texts")
    return value


def _client(model: str, api_key: str, concurrency: int = DEFAULT_CONCURRENCY) -> OpenAIClient:
    remember_secret(api_key)
    if api_key.strip():
        _last_credentials.update(model=model, api_key=api_key)
    return OpenAIClient(api_key, model, concurrency)


def _translate_texts(args: list, texts: list[str]) -> list[str]:
    src, tgt, parameters, model, key = _str(args, 0), _str(args, 1), _str(args, 3), _str(args, 4), _str(args, 5)
    client = _client(model, key)
    engine = Engine(client, src, tgt, parameters, skip_judging=True, skip_back=True)
    works = [Work(index=n, unit_id=str(n), source=text) for n, text in enumerate(texts)]
    run_batches(engine, batches_in_context(works, DEFAULT_BATCH_SIZE), DEFAULT_CONCURRENCY)
    failed = [w for w in works if w.failed]
    if failed:
        raise WorkerError(f"{len(failed)} of {len(works)} texts could not be translated: {failed[0].error}",
                          failed[0].kind)
    return [w.best.text for w in works]


def perform_translation(args: list) -> str:
    return _translate_texts(args, [_str(args, 2)])[0]


def perform_batch_translation(args: list) -> list[str]:
    return _translate_texts(args, _texts(args, 2))


def retranslate_unit(args: list) -> str:
    source, current, src, tgt = _str(args, 0), _str(args, 1), _str(args, 2), _str(args, 3)
    parameters, note, model, key = _str(args, 4), _str(args, 5), _str(args, 6), _str(args, 7)
    xliff_path, unit_id, glossary, skip_judging = _str(args, 8), _str(args, 9), _str(args, 10), _bool(args, 11)
    # The answer's back-translation comes with it: the unit's accuracy check is that of its new text.
    skip_back = _bool(args, 12, True)
    client = _client(model, key)
    engine = Engine(client, src, tgt, parameters, glossary, skip_judging=skip_judging, skip_back=skip_back)
    work = Work(index=0, unit_id=unit_id, source=source, existing=current if current.strip() else None,
                user_note=note.strip() or "Translate this unit again and improve it.")
    work.context_before, work.context_after, work.note, work.count = _neighbours(xliff_path, unit_id)
    engine.run([work])
    if work.failed:
        raise WorkerError(work.error or "The unit could not be translated", work.kind)
    result: dict = {"translation": work.best.text, "attemptCount": work.attempts}
    if work.back:
        result["backTranslation"] = work.back
    if work.best.issues:
        result["structureIssues"] = work.best.issues
    if work.best.score >= 0:
        result.update(score=work.best.score, feedback=work.best.feedback, reasoning=work.best.reasoning)
    elif not skip_judging:
        result.update(feedback=work.best.feedback, reasoning=work.best.reasoning)
    return json.dumps(result, ensure_ascii=False)


def _neighbours(xliff_path: str, unit_id: str) -> tuple[list[str], list[str], str, str]:
    """The texts around a unit of the working file, the unit's own note, and for a plural form the
    number its key's forms are chosen by.  A unit the file does not hold is an error, before
    anything is paid for: its translation would have nowhere to go."""
    if not xliff_path:
        return [], [], "", ""
    counts: dict[str, str] = {}
    try:
        with open(xliff_path, "rb") as handle:
            works = map(_unit_work, _counting(XliffReader(handle).units(), counts))
            found = next(batches_in_context(works, 1, lambda work: work.unit_id == unit_id), None)
            # The rest is read as well: a working file with a fault anywhere gives no context.
            for _ in works:
                pass
    except (OSError, WorkerError) as error:
        log("Helper", f"no context from the working file: {error}")
        return [], [], "", ""
    if found:
        return found[0].context_before, found[0].context_after, found[0].note, counts.get(other_form(unit_id), "")
    raise WorkerError(f'Unit "{unit_id}" is not in the working file "{os.path.basename(xliff_path)}"')


def backtranslate_texts(args: list) -> str:
    texts, src, tgt = _texts(args, 0), _str(args, 1), _str(args, 2)
    model = _str(args, 3) or _last_credentials.get("model") or os.environ.get("LIRN_MODEL", "") or DEFAULT_MODEL
    key = _str(args, 4) or _last_credentials.get("api_key") or os.environ.get("OPENAI_API_KEY", "")
    if not key.strip():
        raise OpenAIError("No OpenAI API key is known to this worker for back-translation: add your API key in "
                          "Settings and translate first.", kind="apiKey")
    if not texts:
        return json.dumps({"backtranslations": []})
    engine = Engine(_client(model, key), src, tgt)
    backs: list[str] = []
    for start in range(0, len(texts), DEFAULT_BATCH_SIZE):
        chunk = texts[start:start + DEFAULT_BATCH_SIZE]
        found = engine.backtranslate(chunk)
        missing = [n for n, text in enumerate(found) if text is None]
        if missing:
            raise MalformedReply(f"OpenAI returned no back-translation for {len(missing)} of the texts")
        backs.extend(found)
    return json.dumps({"backtranslations": backs}, ensure_ascii=False)


def unit_score(work: Work) -> dict:
    """The verdict on a finished unit as a job's result names it."""
    if work.failed:
        return {"unitId": work.unit_id, "score": -1, "feedback": "", "reasoning": "",
                "attemptCount": work.attempts, "backTranslation": "", "failure": work.error}
    best = work.best
    score = {"unitId": work.unit_id, "score": best.score, "feedback": best.feedback, "reasoning": best.reasoning,
             "attemptCount": work.attempts, "backTranslation": work.back}
    if best.issues:
        score["structureIssues"] = best.issues
    return score


def _unit_work(unit: XliffUnit, counts: Optional[dict[str, str]] = None) -> Work:
    """The unit's work; with `counts` (_counting), a plural form knows its key's count."""
    existing = unit.target if unit.target is not None and unit.target.strip() else None
    return Work(index=unit.index, unit_id=unit.unit_id, source=unit.source, note=unit.note, existing=existing,
                emptied=unit.emptied and existing is None, place=unit.place,
                count=counts.get(other_form(unit.unit_id), "") if counts else "")


def _counting(units: Iterable[XliffUnit], counts: dict[str, str]) -> Iterator[XliffUnit]:
    """The units, noting in `counts` the number each plural key's forms are chosen by, read from its
    "other" form's source, by that form's id: a form whose source says its number in words is
    checked by it."""
    for unit in units:
        if plural_form(unit.unit_id) == "other":
            count = count_of(unit.source)
            if count:
                counts[unit.unit_id] = count
        yield unit


@contextlib.contextmanager
def _failing_as(message: str) -> Iterator[None]:
    """Tells a file that could not be read or written as the job's error."""
    try:
        yield
    except OSError as error:
        raise WorkerError(f"{message}: {_in_words(error)}")


def process_xliff(args: list) -> str:
    input_path, output_path = _str(args, 0), _str(args, 1)
    src, tgt, parameters, model, key = _str(args, 2), _str(args, 3), _str(args, 4), _str(args, 5), _str(args, 6)
    batch_size = max(1, _int(args, 7, DEFAULT_BATCH_SIZE))
    concurrency = max(1, _int(args, 8, DEFAULT_CONCURRENCY))
    threshold = _clamp(_int(args, 9, DEFAULT_THRESHOLD), 0, HIGHEST_SCORE)
    max_attempts = _clamp(_int(args, 10, DEFAULT_MAX_ATTEMPTS), 1, MOST_ATTEMPTS)
    progress_path, skip_judging = _str(args, 11), _bool(args, 12)
    glossary, skip_back = _str(args, 13), _bool(args, 14)
    # A unit that has its translation already is left as it is, without being judged again; with
    # keep_emptied, so is one the user emptied, which only the user's own request sends.
    keep_translated = _bool(args, 15)
    result_path = _str(args, 16)
    keep_emptied = keep_translated and _bool(args, 17)
    if not input_path or not output_path or not result_path:
        raise WorkerError("process_xliff needs an input, an output and a result path")

    def wanted(work: Work) -> bool:
        return not keep_translated or (work.existing is None and not (keep_emptied and work.emptied))

    # The file is read twice, and a unit is held only while its batch is under way: the first
    # reading counts the units and finds a fault of the file before anything is paid for; the
    # second hands the units to the batches.
    total = todo = not_blank = 0
    counts: dict[str, str] = {}
    with _failing_as("Cannot read the XLIFF input"), open(input_path, "rb") as handle:
        reader = XliffReader(handle)
        for work in map(_unit_work, _counting(reader.units(), counts)):
            total += 1
            todo += wanted(work)
            not_blank += not work.blank
    src = src or reader.source_language
    tgt = tgt or reader.target_language
    client = _client(model, key, concurrency)
    engine = Engine(client, src, tgt, parameters, glossary, threshold, max_attempts, skip_judging, skip_back)
    windows = (todo + batch_size - 1) // batch_size
    progress = Progress(progress_path, todo, windows)
    log("Job", f"{todo} units {src}->{tgt}, batch {batch_size}, concurrency {concurrency}, "
               f"threshold {threshold}, attempts {max_attempts}")
    progress.emit("job_started", message=f"Translating {todo} units in {windows} batches")

    def started(number, batch):
        progress.emit("window_started", number, [w.unit_id for w in batch])

    # Each unit's outcome is handed back as it is finished, with its translation: a job cut short
    # keeps what it paid for.
    def done(number, batch):
        for work in batch:
            if work.failed:
                progress.emit("unit_failed", number, [work.unit_id], work.error, work.unit_id, work.index,
                              unit_score(work))
            else:
                score = f"score {work.best.score}" if work.best.score >= 0 else ""
                progress.emit("unit_completed", number, [work.unit_id], score, work.unit_id, work.index,
                              dict(unit_score(work), translation=work.best.text))
        progress.emit("window_completed", number, [w.unit_id for w in batch])

    failed_ids: list[str] = []
    first_needed: Optional[Work] = None  # the first unit that had no translation
    judged = 0  # translated units the judge was asked about
    unchecked = 0  # those of them it gave no verdict for
    try:
        with contextlib.ExitStack() as files:
            with _failing_as("Cannot read the XLIFF input"):
                units = XliffReader(files.enter_context(open(input_path, "rb"))).units()
                copied = files.enter_context(open(input_path, "rb"))
            with _failing_as("Cannot write the XLIFF output"):
                translated = files.enter_context(AtomicFile(output_path))
            # The verdicts wait here, in document order, for the summary that goes before them.
            with _failing_as("Cannot write the job's result"):
                folder = os.path.dirname(os.path.abspath(result_path))
                scores = files.enter_context(tempfile.TemporaryFile(dir=folder))
            output = Splice(copied, translated.handle)

            # A batch's translations go to the output, and its verdicts aside, once it and every
            # batch before it are done.
            def hand_on(batch: list[Work]) -> None:
                nonlocal first_needed, judged, unchecked
                with _failing_as("Cannot write the XLIFF output"):
                    for work in batch:
                        if work.best is not None and work.best.text != work.existing:
                            output.put(work.place, work.best.text)
                with _failing_as("Cannot write the job's result"):
                    verdicts = b",".join(json.dumps(unit_score(w), ensure_ascii=False).encode("utf-8") for w in batch)
                    scores.write((b"," if scores.tell() else b"") + verdicts)
                failed_ids.extend(w.unit_id for w in batch if w.failed)
                if not skip_judging:
                    judged += sum(1 for w in batch if not w.failed and not w.blank)
                    unchecked += sum(1 for w in batch if not w.failed and not w.blank and w.best.score < 0)
                if first_needed is None:
                    first_needed = next((w for w in batch if w.existing is None and not w.blank), None)

            works = (_unit_work(unit, counts) for unit in units)
            run_batches(engine, batches_in_context(works, batch_size, wanted), concurrency,
                        started, done, hand_on)
            if first_needed is not None and len(failed_ids) == not_blank:
                raise WorkerError(f"No unit could be translated: {first_needed.error}", first_needed.kind)
            with _failing_as("Cannot write the XLIFF output"):
                output.finish()
                translated.commit()
            summary = {
                "outputPath": output_path,
                "totalUnits": total,
                "completedUnits": total - len(failed_ids),
                "failedUnits": len(failed_ids),
                "failedUnitIds": failed_ids,
                "judgedUnits": judged,
                "uncheckedUnits": unchecked,
            }
            if client.silence is not None:
                # The job stopped asking: every later job to this address would wait as long.
                summary["kind"] = client.silence.kind
            # The result names every unit's verdict; it goes to its file, and the reply is the
            # summary alone: the whole of it as one text, and again as a reply, would be held
            # beside the units, and the service would have to take it in as one message.
            with _failing_as("Cannot write the job's result"), AtomicFile(result_path) as result:
                result.handle.write(json.dumps(summary, ensure_ascii=False)[:-1].encode("utf-8") + b',"unitScores":[')
                scores.seek(0)
                shutil.copyfileobj(scores, result.handle, READ_CHUNK)
                result.handle.write(b"]}")
                result.commit()
        progress.emit("job_completed", message=f"{total - len(failed_ids)} completed, {len(failed_ids)} failed")
    except BaseException as error:
        progress.emit("job_failed", message=mask(str(error)))
        raise
    finally:
        progress.close()
    log("Job", f"done: {total - len(failed_ids)} completed, {len(failed_ids)} failed")
    return json.dumps(summary, ensure_ascii=False)


# Each method with the position of its API key argument.
METHODS: dict[str, tuple[Callable[[list], object], int]] = {
    "performTranslation": (perform_translation, 5),
    "perform_batch_translation": (perform_batch_translation, 5),
    "retranslate_unit": (retranslate_unit, 7),
    "backtranslate_texts": (backtranslate_texts, 4),
    "process_xliff": (process_xliff, 6),
}


def handle(line: str) -> dict:
    try:
        request = json.loads(line)
    except ValueError:
        return {"error": "Request is not valid JSON"}
    if not isinstance(request, dict) or not isinstance(request.get("method"), str):
        return {"error": "Request must be an object with a 'method' string"}
    if request["method"] not in METHODS:
        return {"error": f"Unknown method: {request['method']}"}
    method, key_position = METHODS[request["method"]]
    args = request.get("args")
    if not isinstance(args, list):
        args = []
    # Known before anything can fail, so that no message can carry the key.
    remember_secret(_str(args, key_position))
    try:
        return {"result": method(args)}
    except WorkerError as error:
        log("Helper", f"{request['method']} failed: {error}")
        return {"error": str(error), "kind": error.kind} if error.kind else {"error": str(error)}
    except Exception as error:
        log("Helper", f"{request['method']} failed unexpectedly: {traceback.format_exc()}")
        return {"error": f"Unexpected failure in {request['method']}: {type(error).__name__}: {_in_words(error)}"}


def main() -> int:
    try:
        for raw in sys.stdin.buffer:
            line = raw.decode("utf-8", "replace").strip()
            if not line:
                continue
            send_reply(handle(line))
    except (BrokenPipeError, KeyboardInterrupt):
        # The service went away or is stopping us: there is nobody left to answer.
        return 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
