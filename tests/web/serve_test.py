#!/usr/bin/env python3
"""web/serve.py against what browsers send: a file with a compressed copy beside it goes out as
that copy, with Content-Encoding, when the request accepts the encoding (brotli before gzip), and
as itself otherwise; every answer carries the isolation headers; the server listens on 127.0.0.1
only."""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, "..", "..", "web", "serve.py")
sys.path.insert(0, os.path.join(HERE, "..", "..", "web"))
import serve  # noqa: E402


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="varnelle-serve-")
        cls.plain = b"var show = 1;\n" * 500
        cls.gzipped = gzip.compress(cls.plain)
        with open(os.path.join(cls.folder, "varnelle.js"), "wb") as out:
            out.write(cls.plain)
        with open(os.path.join(cls.folder, "varnelle.js.gz"), "wb") as out:
            out.write(cls.gzipped)
        with open(os.path.join(cls.folder, "varnelle.js.br"), "wb") as out:
            out.write(b"brotli stand-in")
        with open(os.path.join(cls.folder, "index.html"), "wb") as out:
            out.write(b"<!doctype html>")
        with open(os.path.join(cls.folder, "index.html.gz"), "wb") as out:
            out.write(gzip.compress(b"<!doctype html>"))
        with open(os.path.join(cls.folder, "plain.data"), "wb") as out:
            out.write(b"\0" * 100)
        ready = os.path.join(cls.folder, "address")
        cls.server = subprocess.Popen([sys.executable, "-B", SERVE, "--ready-file", ready,
                                       cls.folder], stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        cls.address = ""
        while not cls.address:
            if time.monotonic() > deadline or cls.server.poll() is not None:
                raise RuntimeError("serve.py did not start")
            time.sleep(0.05)
            if os.path.exists(ready):
                with open(ready) as address:
                    cls.address = address.read()

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def get(self, path, accept=None):
        request = urllib.request.Request(self.address + path)
        if accept is not None:
            request.add_header("Accept-Encoding", accept)
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.headers, answer.read()

    def test_listens_on_loopback_only(self):
        self.assertTrue(self.address.startswith("http://127.0.0.1:"), self.address)

    def test_sends_the_copy_the_browser_accepts(self):
        cases = [
            ("gzip, deflate, br", "br", b"brotli stand-in"),
            ("gzip, deflate", "gzip", self.gzipped),
            ("br;q=0, gzip", "gzip", self.gzipped),
            ("*", "br", b"brotli stand-in"),
            ("identity", None, self.plain),
            ("gzip;q=0", None, self.plain),
            (None, None, self.plain),
        ]
        for accept, coding, body in cases:
            with self.subTest(accept=accept):
                headers, got = self.get("varnelle.js", accept)
                self.assertEqual(headers.get("Content-Encoding"), coding)
                self.assertEqual(got, body)
                self.assertEqual(int(headers["Content-Length"]), len(body))
                self.assertEqual(headers["Content-Type"], "text/javascript")
                self.assertEqual(headers["Cross-Origin-Embedder-Policy"], "require-corp")
                self.assertEqual(headers["Cross-Origin-Opener-Policy"], "same-origin")
                if coding:
                    self.assertEqual(headers["Vary"], "Accept-Encoding")

    def test_the_folder_index_and_files_without_a_copy(self):
        headers, got = self.get("", "gzip")
        self.assertEqual((headers.get("Content-Encoding"), gzip.decompress(got)),
                         ("gzip", b"<!doctype html>"))
        self.assertEqual(headers["Content-Type"], "text/html")
        headers, got = self.get("plain.data", "gzip, br")
        self.assertEqual((headers.get("Content-Encoding"), got), (None, b"\0" * 100))
        with self.assertRaises(urllib.error.HTTPError) as missing:
            self.get("missing.js", "gzip")
        self.assertEqual(missing.exception.code, 404)

    def test_reads_accept_encoding_as_browsers_write_it(self):
        cases = [("gzip, deflate, br", {"gzip", "deflate", "br"}), ("GZIP", {"gzip"}),
                 ("br;q=0, gzip;q=0.5", {"gzip"}), ("*;q=0.1, br;q=0", {"*", "gzip"}),
                 ("gzip;q=bad", set()), ("", set())]
        for header, want in cases:
            self.assertEqual(serve.accepted(header) - {""}, want, header)


if __name__ == "__main__":
    unittest.main()
