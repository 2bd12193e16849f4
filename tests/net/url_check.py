#!/usr/bin/env python3
"""Reference peer for the URL builder tests: parses what the engine built with Python's own
parsers and compares it with what the test intended.

Reads a JSON array of cases from the file named on the command line and prints a JSON array of
failure texts (empty when every case holds). Case kinds:
  url      "url", "origin", "path", "pairs" ([key, value] in order), optional "json" (keys whose
           value is a JSON text, compared as objects with member order) and "raw" (substrings the
           URL text must contain)
  pathq    like url, but the pairs are read from the path after its first "/" (no query at all)
  form     "body_b64", "content_type", "pairs": the body parsed as urlencoded or multipart
  b64json  "text" (Base64 of GBK JSON), "expect" (object, member order compared)
  md5b64   "value", "source" (text): value == base64(gbk(source)) + md5(gbk(source))[5:15]
  md5      "value", "source", "first", "gbklimit": value == md5(gbk(source)[:gbklimit])[first:]
"""
import base64
import email.parser
import email.policy
import hashlib
import json
import re
import sys
import urllib.parse


def check_url(case, fails, from_path=False):
    name = case["name"]
    url = case["url"]
    if any(ord(c) > 126 or ord(c) < 33 for c in url):
        fails.append("%s: URL holds a space, control or non-ASCII character: %r" % (name, url))
        return
    parts = urllib.parse.urlsplit(url)
    origin = "%s://%s" % (parts.scheme, parts.netloc)
    if origin != case["origin"]:
        fails.append("%s: origin %r, wanted %r" % (name, origin, case["origin"]))
    if parts.fragment:
        fails.append("%s: fragment %r" % (name, parts.fragment))
    if from_path:
        if parts.query:
            fails.append("%s: unexpected query %r" % (name, parts.query))
        if not parts.path.startswith("/"):
            fails.append("%s: path %r" % (name, parts.path))
        qs = parts.path[1:]
        if qs.startswith("&"):
            qs = qs[1:]
    else:
        if parts.path != case["path"]:
            fails.append("%s: path %r, wanted %r" % (name, parts.path, case["path"]))
        qs = parts.query
    try:
        pairs = urllib.parse.parse_qsl(qs, keep_blank_values=True, strict_parsing=True)
    except ValueError as e:
        fails.append("%s: query does not parse: %s (%r)" % (name, e, qs))
        return
    pairs = [[k, v] for k, v in pairs]
    want = case["pairs"]
    json_keys = set(case.get("json", []))
    if [k for k, _ in pairs] != [k for k, _ in want]:
        fails.append("%s: keys %r, wanted %r" % (name, [k for k, _ in pairs], [k for k, _ in want]))
        return
    for (k, v), (_, w) in zip(pairs, want):
        if k in json_keys:
            try:
                got = json.loads(v)
            except ValueError as e:
                fails.append("%s: %s is no JSON: %s (%r)" % (name, k, e, v))
                continue
            if got != w or list(got) != list(w):
                fails.append("%s: %s = %r, wanted %r" % (name, k, got, w))
        elif v != w:
            fails.append("%s: %s = %r, wanted %r" % (name, k, v, w))
    for raw in case.get("raw", []):
        if raw not in url:
            fails.append("%s: %r not in %r" % (name, raw, url))


def check_form(case, fails):
    name = case["name"]
    body = base64.b64decode(case["body_b64"])
    ctype = case["content_type"]
    if ctype.startswith("application/x-www-form-urlencoded"):
        try:
            pairs = urllib.parse.parse_qsl(body.decode("ascii"), keep_blank_values=True, strict_parsing=True)
        except (ValueError, UnicodeDecodeError) as e:
            fails.append("%s: form does not parse: %s" % (name, e))
            return
        got = sorted([k, v] for k, v in pairs)
    elif ctype.startswith("multipart/form-data"):
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
        if not msg.is_multipart():
            fails.append("%s: multipart body does not parse" % name)
            return
        got = []
        for part in msg.iter_parts():
            field = part.get_param("name", header="content-disposition")
            got.append([field, part.get_payload(decode=True).decode("gbk")])
        got.sort()
    else:
        fails.append("%s: content type %r" % (name, ctype))
        return
    want = sorted(case["pairs"])
    if got != want:
        fails.append("%s: fields %r, wanted %r" % (name, got, want))


def same(got, want):
    """Equal, member order included; the text "<int>" stands for any decimal integer text."""
    if want == "<int>":
        return isinstance(got, str) and re.fullmatch(r"-?[0-9]+", got) is not None
    if isinstance(want, dict):
        return isinstance(got, dict) and list(got) == list(want) and all(same(got[k], want[k]) for k in want)
    if isinstance(want, float) or isinstance(got, float):
        return isinstance(got, (int, float)) and isinstance(want, (int, float)) and abs(got - want) < 1e-9
    return type(got) == type(want) and got == want


def gbk(text):
    return text.encode("gbk")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        cases = json.load(f)
    fails = []
    for case in cases:
        kind = case["kind"]
        name = case["name"]
        if kind == "url":
            check_url(case, fails)
        elif kind == "pathq":
            check_url(case, fails, from_path=True)
        elif kind == "form":
            check_form(case, fails)
        elif kind == "b64json":
            try:
                got = json.loads(base64.b64decode(case["text"], validate=True).decode("gbk"))
            except ValueError as e:
                fails.append("%s: body is no Base64 GBK JSON: %s" % (name, e))
                continue
            want = case["expect"]
            if not same(got, want):
                fails.append("%s: %r, wanted %r" % (name, got, want))
        elif kind == "md5b64":
            src = gbk(case["source"])
            want = base64.b64encode(src).decode() + hashlib.md5(src).hexdigest()[5:15]
            if case["value"] != want:
                fails.append("%s: %r, wanted %r" % (name, case["value"], want))
        elif kind == "md5":
            src = gbk(case["source"])[:case["gbklimit"]]
            want = hashlib.md5(src).hexdigest()[case["first"]:]
            if case["value"] != want:
                fails.append("%s: %r, wanted %r" % (name, case["value"], want))
        else:
            fails.append("%s: unknown kind %s" % (name, kind))
    json.dump(fails, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
