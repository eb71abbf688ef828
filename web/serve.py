#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 with the headers that cross-origin isolation needs, so that the
page may share memory with its workers (threads in WebAssembly). Where a file has a compressed
copy beside it (FILE.br, FILE.gz) and the browser accepts that encoding, the copy goes out as it
is, with Content-Encoding.

    serve.py [--port N] [--ready-file FILE] FOLDER

Port 0 (the default) takes a free port. The address goes to standard output once the server
listens; --ready-file also writes it to FILE, for the programs that start the server.
"""
import argparse
import email.utils
import functools
import http.server
import os
import sys

# Best first.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The content codings an Accept-Encoding header allows (q above 0), lower case."""
    allowed, refused = set(), set()
    for part in (header or "").split(","):
        name, _, parameters = part.strip().partition(";")
        name = name.strip().lower()
        quality = 1.0
        for parameter in parameters.split(";"):
            key, _, value = parameter.strip().partition("=")
            if key.strip().lower() == "q":
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        (allowed if quality > 0 else refused).add(name)
    if "*" in allowed:
        allowed |= {coding for coding, _ in ENCODINGS} - refused
    return allowed - refused


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".data": "application/octet-stream",
    }

    def send_head(self):
        """A compressed copy where there is one and the browser takes it, else the file."""
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if os.path.isfile(path):
            allowed = accepted(self.headers.get("Accept-Encoding"))
            for coding, ending in ENCODINGS:
                if coding in allowed and os.path.isfile(path + ending):
                    return self._send_compressed(path, path + ending, coding)
        return super().send_head()

    def _send_compressed(self, path, compressed, coding):
        try:
            body = open(compressed, "rb")
        except OSError:
            return super().send_head()
        try:
            status = os.fstat(body.fileno())
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", coding)
            self.send_header("Content-Length", str(status.st_size))
            self.send_header("Last-Modified", email.utils.formatdate(status.st_mtime, usegmt=True))
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return body
        except Exception:
            body.close()
            raise

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


class OneLineParser(argparse.ArgumentParser):
    """A wrong option is one line on standard error, and status 2."""

    def error(self, message):
        print(f"{self.prog}: {message}", file=sys.stderr)
        sys.exit(2)


def main():
    parser = OneLineParser(description="Serve FOLDER on 127.0.0.1 with COOP/COEP headers.")
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ready-file", help="write the address to this file once listening")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    args = parser.parse_args()
    handler = functools.partial(IsolatedHandler, directory=args.folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as error:
        print(f"serve.py: cannot listen on 127.0.0.1:{args.port}: {error.strerror}", file=sys.stderr)
        return 1
    server.verbose = args.verbose
    address = f"http://127.0.0.1:{server.server_address[1]}/"
    print(f"Serving {args.folder} at {address}", flush=True)
    if args.ready_file:
        with open(args.ready_file, "w") as ready:
            ready.write(address)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
