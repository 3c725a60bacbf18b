#!/usr/bin/env python3
"""Local stand-in for Google's OAuth endpoints and the Google Docs API (see fake_http for control).

State keys: "validCode" (the authorization code the token endpoint accepts, default "good-code"),
"expiresIn" (lifetime of issued access tokens, default 3600), "documents" (id -> document JSON),
"tokenDelay" and "documentDelay" (seconds the token endpoint and a document read wait before
answering, default 0: a slow network).
"""

import json
import time
from urllib.parse import parse_qs

import fake_http

_counter = {"access": 0, "documents": 0}


def _google_error(code, message, status):
    return (code, {"error": {"code": code, "message": message, "status": status}})


def _token(server, entry):
    time.sleep(server.state.get("tokenDelay", 0))
    form = {k: v[-1] for k, v in parse_qs(entry["body"]).items()}
    grant = form.get("grant_type")
    if grant == "authorization_code" and form.get("code") == server.state.get("validCode", "good-code"):
        pass
    elif grant == "refresh_token" and form.get("refresh_token") == "refresh-1":
        pass
    else:
        return (400, {"error": "invalid_grant", "error_description": "Bad Request"})
    _counter["access"] += 1
    answer = {"access_token": "access-%d" % _counter["access"], "token_type": "Bearer",
              "expires_in": server.state.get("expiresIn", 3600)}
    if grant == "authorization_code":
        answer["refresh_token"] = "refresh-1"
        answer["scope"] = "https://www.googleapis.com/auth/drive.file"
    return (200, answer)


def respond(server, method, path, entry):
    if method == "GET" and path == "/.well-known/openid-configuration":
        base = server.base_url
        return (200, {"issuer": base, "authorization_endpoint": base + "/o/oauth2/v2/auth",
                      "token_endpoint": base + "/token"})
    if method == "POST" and path == "/token":
        return _token(server, entry)
    if not path.startswith("/v1/documents"):
        return None
    if not entry["headers"].get("authorization", "").startswith("Bearer access-"):
        return _google_error(401, "Request had invalid authentication credentials.", "UNAUTHENTICATED")
    documents = server.state.setdefault("documents", {})
    if method == "POST" and path == "/v1/documents":
        _counter["documents"] += 1
        document_id = "created-%d" % _counter["documents"]
        title = json.loads(entry["body"] or "{}").get("title", "")
        documents[document_id] = {"documentId": document_id, "title": title,
                                  "body": {"content": [{"endIndex": 1, "sectionBreak": {}},
                                                       {"startIndex": 1, "endIndex": 2}]}}
        return (200, {"documentId": document_id, "title": title})
    name = path[len("/v1/documents/"):]
    if method == "POST" and name.endswith(":batchUpdate"):
        document_id = name[:-len(":batchUpdate")]
        if document_id not in documents:
            return _google_error(404, "Requested entity was not found.", "NOT_FOUND")
        count = len(json.loads(entry["body"]).get("requests", []))
        return (200, {"documentId": document_id, "replies": [{} for _ in range(count)],
                      "writeControl": {"requiredRevisionId": "revision"}})
    if method == "GET":
        time.sleep(server.state.get("documentDelay", 0))
        if name not in documents:
            return _google_error(404, "Requested entity was not found.", "NOT_FOUND")
        return (200, documents[name])
    return None


if __name__ == "__main__":
    fake_http.serve(respond)
