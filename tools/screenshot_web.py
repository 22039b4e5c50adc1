#!/usr/bin/env python3
"""Takes the screenshot of the web page in docs/platforms.md: serves the built page with the
sample picture beside it, opens it in headless Chromium, photographs the page
once the picture has turned a while, and ends the program with Escape.

    /usr/bin/python3 tools/screenshot_web.py build/web/page docs/screenshot-web.png [numbers...]
"""
import base64
import os
import sys
import time

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(here, "tests", "e2e"))

import target_browser as tb  # noqa: E402


def main():
    folder, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.environ["BRELVO_WEB_DIR"] = folder
    with open(os.path.join(here, "assets", "brelvo.bmp"), "rb") as f:
        picture = f.read()
    with tb.Browser() as browser:
        run = tb.WebRun(browser, sys.argv[3:], picture)
        try:
            page = run.open()
            page.wait_for_log_line("^first present$")
            time.sleep(0.7)  # about 40 degrees into the turn
            height = page.evaluate("Math.ceil(document.body.getBoundingClientRect().bottom) + 16")
            shot = page.call("Page.captureScreenshot", {"format": "png", "clip": {
                "x": 0, "y": 0, "width": 672, "height": height, "scale": 1}})
            with open(out, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
            page.hold_key("Escape")
            page.wait_for_exit()
        finally:
            run.stop()
    print("wrote " + out)


if __name__ == "__main__":
    main()
