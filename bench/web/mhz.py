#!/usr/bin/env python3
"""The web front end's speed in a headless Chromium: emulated MHz flat out
through the demo disk's boot and for 10 s at its menu, the cost of one frame
(a slice and its render), the share of a core at real speed, and the size of
the .wasm.

    python3 bench/web/mhz.py --web build/web
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "web"))
import cdp  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", required=True, help="the folder make web writes")
    args = ap.parse_args()
    folder = tempfile.mkdtemp(prefix="a2web-bench-")
    try:
        for f in os.listdir(args.web):
            shutil.copy(os.path.join(args.web, f), folder)
        shutil.copy(os.path.join(here, "mhz.html"), folder)
        server = cdp.Server(folder)
        browser = cdp.Browser()
        try:
            browser.page("Page.enable")
            browser.navigate(server.url("mhz.html"))
            r = browser.wait_for("window.benchResult", timeout=60, interval=0.5)
        finally:
            browser.close()
            server.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if "error" in r:
        print("web bench failed:", r["error"], file=sys.stderr)
        return 1
    wasm = os.path.getsize(os.path.join(args.web, "a2web.wasm"))
    print(f"web  emulated MHz flat out (demo disk boot x5, {r['boot_ms'] / 1000:.2f} s)  {r['boot_mhz']:.1f}")
    print(f"web  emulated MHz flat out (demo menu, {r['ms'] / 1000:.1f} s)  {r['mhz']:.1f}  (goal >= 100)")
    print(f"web  one frame: a 17030-cycle slice and its render      {r['frame_ms']:.3f} ms")
    print(f"web  share of a core at real speed                     {100 * r['real_speed_core']:.1f} %  (goal < 10)")
    print(f"web  a2web.wasm                                         {wasm} bytes  (goal < 1048576)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
