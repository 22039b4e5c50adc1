#!/usr/bin/env python3
"""Serves the built web page on 127.0.0.1 and prints its address. A browser runs
WebAssembly only from http (not file://), and only with its proper type.

    tools/serve_page.py FOLDER [QUERY]     # QUERY: the command line, e.g. 0.8+30+60+90
"""
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def end_headers(self):
        # Each start gets the page as built now, not as a browser cached it.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    folder = sys.argv[1]
    query = sys.argv[2] if len(sys.argv) > 2 else ""
    port = int(os.environ.get("BRELVO_WEB_PORT", "0"))
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", port), functools.partial(Handler, directory=folder))
    address = "http://127.0.0.1:%d/%s" % (server.server_address[1], "?" + query if query else "")
    print("brelvo: the page is at %s (Ctrl+C stops serving it)" % address, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
