#!/usr/bin/env python3
"""Loopback HTTP server for the request tests.

It parses each request with the standard library's own HTTP server classes and
answers with what they saw, one item a line, every text in hex so that any byte
survives:  M method / P path / V version / H name value / B body /
F name value filename (one line for each form field found in the body).
The port it listens on is printed on the first line of standard output.
"""
import email.parser
import email.policy
import http.server
import socketserver
import sys
import urllib.parse


def hx(b):
    if isinstance(b, str):
        b = b.encode("latin-1")
    return b.hex() if b else "-"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        lines = ["M " + hx(self.command), "P " + hx(self.path), "V " + hx(self.request_version)]
        for name, value in self.headers.items():
            lines.append("H %s %s" % (hx(name), hx(value)))
        lines.append("B " + hx(body))
        ctype = self.headers.get("Content-Type", "")
        if ctype.startswith("application/x-www-form-urlencoded"):
            for k, v in urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True,
                                               encoding="utf-8"):
                lines.append("F %s %s -" % (hx(k.encode("utf-8")), hx(v.encode("utf-8"))))
        elif ctype.startswith("multipart/form-data"):
            raw = b"Content-Type: " + ctype.encode("latin-1") + b"\r\n\r\n" + body
            msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(raw)
            if msg.defects:
                lines.append("E " + hx(repr(msg.defects)))
            for part in msg.iter_parts():
                name = part.get_param("name", header="content-disposition") or ""
                fname = part.get_filename() or ""
                data = part.get_payload(decode=True) or b""
                lines.append("F %s %s %s" % (hx(name), hx(data), hx(fname)))
        out = ("\n".join(lines) + "\n").encode("ascii")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(out)))
        self.end_headers()
        self.wfile.write(out)

    do_GET = answer
    do_POST = answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    srv = Server(("127.0.0.1", 0), Handler)
    print(srv.server_address[1], flush=True)
    srv.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--help":
        print(__doc__)
    else:
        main()
