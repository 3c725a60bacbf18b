#!/usr/bin/env python3
"""Local stand-in for the App Store Connect API: answers only what the test routes (see fake_http)."""

import fake_http


def respond(server, method, path, entry):
    if not entry["headers"].get("authorization", "").startswith("Bearer "):
        return (401, {"errors": [{"status": "401", "code": "NOT_AUTHORIZED", "title": "Authentication credentials are missing or invalid."}]})
    return None


if __name__ == "__main__":
    fake_http.serve(respond)
