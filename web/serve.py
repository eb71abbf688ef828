#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 with the headers that cross-origin isolation needs, so that the
page may share memory with its workers (threads in WebAssembly).

    serve.py [--port N] [--ready-file FILE] FOLDER

Port 0 (the default) takes a free port. The address goes to standard output once the server
listens; --ready-file also writes it to FILE, for the programs that start the server.
"""
import argparse
import functools
import http.server
import sys


class IsolatedHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".data": "application/octet-stream",
    }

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
