"""The browser front end in a real headless Chromium.

Serves the static folder `make web` writes, loads the page and works it as a
person would, through the DevTools protocol: keys, a paste, a dropped file,
a download. The oracles come from elsewhere: a2run (the headless front end
on the same core) gives the screen text and the PNG of the same state, and
the ProDOS block protocol says what a block write leaves in the image.

    python3 tests/web/test_web.py --web build/web --bin build/bin
"""

import argparse
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

WEB = BIN = None
BLOCK = 512


def decode_png(data):
    """(width, height, RGBA bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, head = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    w, h, depth, ctype, _, _, interlace = head
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise ValueError(f"PNG kind not handled: depth {depth} colour {ctype} interlace {interlace}")
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * bpp
    out = bytearray()
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if bpp == 3:
            for x in range(w):
                out += line[x * 3:x * 3 + 3] + b"\xff"
        else:
            out += line
    return w, h, bytes(out)


def a2run(*args):
    r = subprocess.run([os.path.join(BIN, "a2run"), *args], capture_output=True, timeout=120, cwd=BIN)
    return r.stdout.decode(errors="replace")


# DevTools key events: (key, code, virtual key code, text).
SPECIAL = {"\r": ("Enter", "Enter", 13, "\r")}


def key_event(ch):
    if ch in SPECIAL:
        return SPECIAL[ch]
    if ch.isalpha():
        return (ch, "Key" + ch.upper(), ord(ch.upper()), ch)
    if ch.isdigit():
        return (ch, "Digit" + ch, ord(ch), ch)
    codes = {" ": ("Space", 32), ":": ("Semicolon", 186), ".": ("Period", 190), "<": ("Comma", 188),
             "(": ("Digit9", 57), ")": ("Digit0", 48), "*": ("Digit8", 56), "-": ("Minus", 189)}
    code, vk = codes[ch]
    return (ch, code, vk, ch)


class WebPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = cdp.Server(WEB)
        cls.tmp = tempfile.mkdtemp(prefix="a2web-test-")
        # The project's other image kinds, beside the page's own.
        for f in ("demo.po", "demo.nib", "demo.hdv", "demo.dsk"):
            shutil.copy(os.path.join(BIN, f), cls.tmp)
        for kind in ("woz", "2mg"):
            subprocess.run([os.path.join(BIN, "a2conv"), os.path.join(cls.tmp, "demo.dsk"),
                            os.path.join(cls.tmp, "demo." + kind)], check=True, capture_output=True)
        cls.browser = cdp.Browser()
        b = cls.browser
        b.page("Page.enable")
        b.page("Runtime.enable")
        b.page("Emulation.setDeviceMetricsOverride", width=1200, height=1000, deviceScaleFactor=1, mobile=False)
        cls.downloads = os.path.join(cls.tmp, "downloads")
        os.mkdir(cls.downloads)
        b.call("Browser.setDownloadBehavior", behavior="allowAndName", downloadPath=cls.downloads, eventsEnabled=True)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.page_errors = []

    def collect(self):
        """Moves what went wrong in the page so far (an exception, an error on
        its console: a sanitizer's report in a sanitized build among them)
        into page_errors, and forgets the other events."""
        for e in self.browser.events:
            p = e.get("params", {})
            if e["method"] == "Runtime.exceptionThrown":
                d = p.get("exceptionDetails", {})
                self.page_errors.append(str(d.get("exception", {}).get("description", d))[:500])
            elif e["method"] == "Runtime.consoleAPICalled":
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", []))
                if p.get("type") == "error" or "Sanitizer" in text or "runtime error" in text:
                    self.page_errors.append(text[:500])
        self.browser.events.clear()

    def tearDown(self):
        self.collect()
        self.assertEqual(self.page_errors, [], "the page reported errors")

    def load(self, query=""):
        b = self.browser
        # The page now shown is marked, so the wait below sees the new one;
        # each test starts from the default palette and speed.
        b.eval("window.a2old = true; try { localStorage.clear(); } catch (e) {}")
        # A page left with changes asks before it goes: these tests leave it.
        self.collect()
        b.navigate(self.server.url("index.html" + query), leave=True)
        b.events.clear()
        b.wait_for("!window.a2old && window.a2page && a2page.ready()", 30)

    def screen(self):
        return self.browser.eval("a2page.screenText()").split("\n")[:24]

    def wait_text(self, text, timeout=30):
        self.browser.wait_for(f"a2page.screenText().includes({text!r})", timeout)

    def press(self, key, code, vk, text="", modifiers=0, pace=0.05):
        """One key down and up, then time for the program to take it: the
        IIe's latch holds one key, and the next replaces it."""
        b = self.browser
        b.page("Input.dispatchKeyEvent", type="keyDown", key=key, code=code, windowsVirtualKeyCode=vk,
               text=text, modifiers=modifiers)
        b.page("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=vk,
               modifiers=modifiers)
        time.sleep(pace)

    def type(self, text, pace=0.05):
        """Each key once the program has had time to take the last."""
        for ch in text:
            key, code, vk, t = key_event(ch)
            self.press(key, code, vk, t, pace=pace)

    def canvas_rgba(self):
        url = self.browser.eval("a2page.pixels()")
        return decode_png(base64.b64decode(url.split(",", 1)[1]))

    def shown_rgba(self):
        """The canvas as the window shows it, a screenshot of its box taken
        back to 560 x 384: at a whole scale every dot is a block of the same
        colour, so its top-left pixel is the dot."""
        b = self.browser
        x, y, w, h = b.eval("(() => { const r = document.querySelector('#screen').getBoundingClientRect();"
                            " return [r.x, r.y, r.width, r.height]; })()")
        scale = int(w) // 560
        self.assertEqual((w, h), (560 * scale, 384 * scale), "the screen is not at a whole scale")
        shot = b.page("Page.captureScreenshot", format="png",
                      clip={"x": x, "y": y, "width": w, "height": h, "scale": 1})["data"]
        sw, sh, px = decode_png(base64.b64decode(shot))
        out = bytearray()
        for row in range(384):
            for col in range(560):
                i = ((row * scale) * sw + col * scale) * 4
                out += px[i:i + 4]
        return 560, 384, bytes(out)

    def png_of(self, *args):
        path = os.path.join(self.tmp, "a2run.png")
        a2run(*args, "--png", path)
        with open(path, "rb") as f:
            return decode_png(f.read())

    def drop(self, selector, path):
        """A file dragged from the desktop onto the element."""
        b = self.browser
        x, y = b.eval(f"(() => {{ const r = document.querySelector({selector!r}).getBoundingClientRect();"
                      " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        data = {"items": [], "files": [path], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            b.page("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)

    # --- the tests ---------------------------------------------------------

    def test_menu_shows_what_a2run_shows(self):
        self.load()
        self.wait_text("PRESS A KEY")
        want = a2run("-d1", "demo.dsk", "--until", "PRESS A KEY", "--screen").split("\n")[:24]
        got = self.screen()
        # Line 3 holds the clock's date and time.
        self.assertEqual([l for i, l in enumerate(got) if i != 2], [l for i, l in enumerate(want) if i != 2])
        self.assertIn("demo.dsk", self.browser.eval("document.querySelector('.drive .name').textContent"))

    def test_keys_move_through_the_demo_and_the_screen_matches_a2run(self):
        self.load()
        self.wait_text("PRESS A KEY")
        self.type(" ")
        self.wait_text("40-COLUMN TEXT")
        self.type(" ")
        self.wait_text("80-COLUMN TEXT")
        time.sleep(0.5)
        want_text = a2run("-d1", "demo.dsk", "--type", "  ", "--cycles", "40000000", "--screen").split("\n")[:24]
        self.assertEqual(self.screen(), want_text)
        want = self.png_of("-d1", "demo.dsk", "--type", "  ", "--cycles", "40000000")
        self.assertEqual(self.canvas_rgba(), want)
        # Scaled up without smoothing: the dots of 80 columns survive.
        self.assertEqual(self.shown_rgba(), want)
        # Two keys more: the high-resolution colours, in two palettes.
        self.type(" ")
        self.browser.wait_for("!a2page.screenText().includes('80-COLUMN TEXT')", 10)
        self.type(" ")
        time.sleep(1.5)
        args = ["-d1", "demo.dsk", "--type", "    ", "--cycles", "40000000"]
        want = self.png_of(*args)
        self.assertEqual(self.canvas_rgba(), want)
        self.assertEqual(self.shown_rgba(), want)
        self.browser.eval("(() => { const s = document.querySelector('#palette'); s.value = '6';"
                          " s.dispatchEvent(new Event('change')); })()")
        got = self.canvas_rgba()
        self.assertEqual(got, self.png_of(*args, "--palette", "6"))
        self.assertNotEqual(got, self.png_of(*args))

    def monitor(self):
        """The page with no disk: the monitor's prompt."""
        self.load("?d1=")
        self.wait_text("*")
        self.browser.wait_for("a2page.screenText().split('\\n')[1].startsWith('*')", 10)

    def test_open_apple_is_left_alt_and_solid_apple_right_alt(self):
        self.monitor()
        b = self.browser
        for code, addr in (("AltLeft", "C061"), ("AltRight", "C062")):
            b.page("Input.dispatchKeyEvent", type="keyDown", key="Alt", code=code, windowsVirtualKeyCode=18,
                   modifiers=1)
            self.type(addr + "\r")
            b.page("Input.dispatchKeyEvent", type="keyUp", key="Alt", code=code, windowsVirtualKeyCode=18)
            self.type(addr + "\r")
            self.browser.wait_for(f"a2page.screenText().split({addr + '-'!r}).length > 2", 10)
            held, free = [l for l in self.screen() if l.startswith(addr + "-")][-2:]
            self.assertGreaterEqual(int(held.split("-")[1].split()[0], 16), 0x80, held)
            self.assertLess(int(free.split("-")[1].split()[0], 16), 0x80, free)

    def paste(self, text):
        """The browser's paste event, as Ctrl+V brings it with text on the clipboard."""
        self.browser.eval("(() => { const d = new DataTransfer(); d.setData('text/plain', %r);"
                          " document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: d})); })()" % text)

    def test_paste_types_into_basic(self):
        self.monitor()
        self.press("b", "KeyB", 66, "", modifiers=2)  # Ctrl-B: the BASIC
        self.press("Enter", "Enter", 13, "\r")
        self.wait_text("]")
        # Lower case typed under the IIe's Caps Lock, lines ended by Return.
        self.paste("print 6*7\r\nprint 99+1\n")
        self.browser.wait_for("a2page.screenText().split('\\n').some(l => l.trim() === '100')", 10)
        lines = [l.strip() for l in self.screen()]
        self.assertIn("]PRINT 6*7", lines)
        self.assertIn("42", lines)

    def test_sound_starts_on_the_first_key_and_the_bell_is_heard(self):
        self.monitor()
        self.assertFalse(self.browser.eval("a2page.sound().started"), "sound before any key")
        self.press("g", "KeyG", 71, "", modifiers=2)  # Ctrl-G rings the bell
        self.press("Enter", "Enter", 13, "\r")
        self.browser.wait_for("a2page.sound().peak > 0.01", 10)
        s = self.browser.eval("a2page.sound()")
        self.assertEqual(s["state"], "running")

    def test_ctrl_f2_resets_a_program_in_a_loop(self):
        self.monitor()
        self.type("300:4C 00 03\r300G\r")  # JMP $0300 for ever
        time.sleep(0.3)
        self.type("301\r")
        time.sleep(0.3)
        self.assertNotIn("0301-", "".join(self.screen()), "the loop took no key")
        self.press("F2", "F2", 113, modifiers=2)  # Ctrl+F2
        time.sleep(0.3)
        self.type("301\r")
        self.browser.wait_for("a2page.screenText().includes('0301- 00')", 10)

    def test_each_image_kind_dropped_on_drive_1_boots(self):
        for name in ("demo.po", "demo.nib", "demo.woz", "demo.2mg", "demo.dsk"):
            with self.subTest(image=name):
                self.monitor()
                self.drop(".drive[data-unit='0']", os.path.join(self.tmp, name))
                self.browser.wait_for("a2page.path(0).endsWith(" + repr(name) + ")", 10)
                self.press("F2", "F2", 113)  # power cycle: boots drive 1
                self.wait_text("BOOTED FROM SLOT 6")

    def test_a_refused_image_says_why_and_the_disk_stays(self):
        # (unit, file name, bytes, what the message says). An empty floppy
        # file is a blank disk; an empty hard disk file is refused.
        cases = [
            (0, "bad.woz", b"WOZ2\xff\n\r\n" + b"\0" * 4 + b"INFO" + b"\0" * 40, "bad.woz"),
            (0, "long.dsk", 232961, "too large"),
            (0, "n" * 300 + ".dsk", 143360, "too long"),
            (2, "empty.hdv", 0, "empty"),
        ]
        self.load("?d1=demo.dsk&h1=demo.hdv")
        self.wait_text("PRESS A KEY")
        b = self.browser
        for unit, name, data, said in cases:
            with self.subTest(image=name[:20]):
                before = b.eval(f"a2page.path({unit})")
                b.eval("document.querySelector('#status').className = ''")
                content = f"new Uint8Array({list(data)})" if isinstance(data, bytes) else f"new Uint8Array({data})"
                b.eval(f"a2page.insertBytes({unit}, {name!r}, {content}, false)")
                b.wait_for("document.querySelector('#status').className === 'error'", 10)
                shown = b.eval("document.querySelector('#status').textContent")
                self.assertIn(said, shown)
                self.assertNotIn("/disks", shown, "the page's own paths are not the user's")
                self.assertEqual(b.eval(f"a2page.path({unit})"), before)
        # The machine goes on with its disk.
        self.type(" ")
        self.wait_text("40-COLUMN TEXT")

    def test_a_damaged_image_dropped_on_the_screen_is_refused(self):
        self.load()
        bad = os.path.join(self.tmp, "bad.woz")
        with open(bad, "wb") as f:
            f.write(b"WOZ2\xff\n\r\n" + b"\0" * 4 + b"INFO" + b"\0" * 40)
        self.drop("#screen", bad)
        self.browser.wait_for("document.querySelector('#status').className === 'error'", 10)
        self.assertIn("bad.woz", self.browser.eval("document.querySelector('#status').textContent"))
        self.assertTrue(self.browser.eval("a2page.path(0)").endswith("demo.dsk"))

    def test_the_file_chooser_loads_drive_2_and_f5_swaps_the_drives(self):
        self.load()
        self.wait_text("PRESS A KEY")
        b = self.browser
        r = b.page("Runtime.evaluate", expression="document.querySelector(\".drive[data-unit='1'] .file\")")
        b.page("DOM.setFileInputFiles", files=[os.path.join(self.tmp, "demo.po")], objectId=r["result"]["objectId"])
        b.wait_for("a2page.path(1).endsWith('demo.po')", 10)
        self.assertIn("demo.po", b.eval("document.querySelectorAll('.drive .name')[1].textContent"))
        self.press("F5", "F5", 116)
        b.wait_for("a2page.path(0).endsWith('demo.po')", 10)
        self.assertTrue(b.eval("a2page.path(1)").endswith("demo.dsk"))

    def test_the_speed_choice_paces_the_machine(self):
        self.load()
        self.wait_text("PRESS A KEY")
        b = self.browser

        def mhz_over(seconds):
            c0, t0 = b.eval("a2page.clock()"), time.time()
            time.sleep(seconds)
            c1, t1 = b.eval("a2page.clock()"), time.time()
            return ((c1 - c0) % 2 ** 32) / (t1 - t0) / 1e6

        # Loose bounds: the browser's frames and this machine's load vary;
        # the benchmark measures speed, this only that the choice takes.
        real = mhz_over(2)
        self.assertGreater(real, 0.5)
        self.assertLess(real, 1.5)
        b.eval("(() => { const s = document.querySelector('#speed'); s.value = '0';"
               " s.dispatchEvent(new Event('change')); })()")
        self.assertGreater(mhz_over(1), 5 * real)
        self.assertEqual(b.eval("localStorage.getItem('a2e.speed')"), "0")
        b.eval("a2page.setSpeed(1)")

    def test_a_written_hard_disk_is_downloaded_and_asked_for_before_leaving(self):
        self.monitor()
        # Dropped on the screen, a hard disk image goes to hard disk 1.
        self.drop("#screen", os.path.join(self.tmp, "demo.hdv"))
        self.browser.wait_for("a2page.path(2).endsWith('demo.hdv')", 10)
        self.assertFalse(self.browser.eval("a2page.changed(2)"))
        # Block 0 := 11 22 33 44 repeated, through the card's block entry
        # ($C700 + $C7FF): command 2 (write) in $42, unit $70 in $43, the
        # buffer $2000 in $44-45, the block in $46-47.
        with open(os.path.join(BIN, "HDDRVR.ROM"), "rb") as f:
            entry = f.read()[255]
        self.type("2000:11 22 33 44\r2004<2000.21FBM\r")
        self.type("300:A9 02 85 42 A9 70 85 43 A9 00 85 44 85 46 85 47\r")
        self.type(f"310:A9 20 85 45 20 {entry:02X} C7 60\r300G\r")
        self.browser.wait_for("a2page.changed(2)", 10)
        b = self.browser
        # Ejecting it now asks; no keeps it.
        d = b.eval_answering("document.querySelector(\".drive[data-unit='2'] .eject\").click()", accept=False)
        self.assertEqual(d["type"], "confirm")
        self.assertTrue(b.eval("a2page.path(2)").endswith("demo.hdv"))
        # Leaving now asks.
        d = b.navigate("about:blank", leave=False)
        self.assertIsNotNone(d, "the page left without asking")
        self.assertEqual(d["type"], "beforeunload")
        time.sleep(0.3)
        self.assertTrue(b.eval("a2page.changed(2)"))
        # Save disk: the written image as a download.
        self.collect()
        b.eval("document.querySelector(\".drive[data-unit='2'] .save\").click()")
        done = b.wait_event("Browser.downloadProgress", timeout=20, match=lambda p: p.get("state") == "completed")
        begin = [e for e in b.events if e["method"] == "Browser.downloadWillBegin"]
        self.assertTrue(begin and begin[0]["params"]["suggestedFilename"] == "demo.hdv", begin)
        with open(os.path.join(self.downloads, done["guid"]), "rb") as f:
            got = f.read()
        with open(os.path.join(self.tmp, "demo.hdv"), "rb") as f:
            want = bytearray(f.read())
        want[:BLOCK] = bytes([0x11, 0x22, 0x33, 0x44]) * (BLOCK // 4)
        self.assertEqual(len(got), len(want))
        self.assertEqual(got[:BLOCK], want[:BLOCK])
        self.assertEqual(got, bytes(want))
        self.assertFalse(b.eval("a2page.changed(2)"))

    def test_print_screen_downloads_the_screen_as_a_png(self):
        # F12 went to loading a state, as in a2e; the screenshot stays on
        # Print Screen and its button.
        self.load()
        self.wait_text("PRESS A KEY")
        b = self.browser
        b.eval("document.querySelector('#pause').click()")
        self.collect()
        self.press("PrintScreen", "PrintScreen", 44)
        done = b.wait_event("Browser.downloadProgress", timeout=20, match=lambda p: p.get("state") == "completed")
        begin = [e for e in b.events if e["method"] == "Browser.downloadWillBegin"]
        self.assertTrue(begin and begin[0]["params"]["suggestedFilename"].endswith(".png"), begin)
        with open(os.path.join(self.downloads, done["guid"]), "rb") as f:
            self.assertEqual(decode_png(f.read()), self.canvas_rgba())

    # --- save states -------------------------------------------------------

    # INC $0400,X and $0500,X for every X, INC $2000, and again for ever:
    # the text page and memory move on each pass; no clock or disk is read,
    # so two runs from one state go alike.
    COUNTER = "300:A2 00 FE 00 04 FE 00 05 E8 D0 F7 EE 00 20 4C 00 03\r300G\r"
    RUN_ON = 2000000

    def forget_states(self):
        self.browser.eval("new Promise(ok => { const r = indexedDB.deleteDatabase('a2e');"
                          " r.onsuccess = r.onerror = r.onblocked = () => ok(true); })", await_promise=True)

    def demo_in_drive_1(self, tweak=""):
        """demo.dsk put into drive 1 of the running machine (not booted);
        tweak: JavaScript that changes its bytes d first."""
        b = self.browser
        b.eval("fetch('demo.dsk').then(r => r.arrayBuffer()).then(x => { const d = new Uint8Array(x); "
               + tweak + " return a2page.insertBytes(0, 'demo.dsk', d, false); })", await_promise=True)
        self.assertEqual(b.eval("a2page.path(0)"), "/disks/demo.dsk")

    def machine(self):
        """What a state must bring back: the text page, memory, the clock."""
        b = self.browser
        return self.screen(), b.eval("a2page.memoryHash()"), b.eval("a2page.clock()")

    def counting_then_saved(self):
        """The monitor with demo.dsk in drive 1 and the counter running,
        paused and saved by F11 into slot 1; the machine as saved."""
        b = self.browser
        self.monitor()
        self.forget_states()
        self.demo_in_drive_1()
        self.type(self.COUNTER)
        time.sleep(0.5)
        b.eval("document.querySelector('#pause').click()")
        self.assertEqual(b.eval("a2page.stateSlot()"), 1)
        self.press("F11", "F11", 122)
        b.wait_for("!a2page.stateBusy() && a2page.status().includes('saved')", 10)
        self.assertEqual(b.eval("a2page.status()"), "machine saved in slot 1 for demo.dsk")
        return self.machine()

    def test_a_saved_state_survives_a_reload_and_runs_on_alike(self):
        b = self.browser
        saved = self.counting_then_saved()
        b.eval(f"a2page.step({self.RUN_ON})")
        ran_on = self.machine()
        self.assertNotEqual(ran_on[:2], saved[:2], "the counter did not run on")
        # A later visit: the page starts afresh (its local storage cleared
        # too), the same disk goes in, and the slot shows its state.
        self.monitor()
        self.demo_in_drive_1()
        self.assertNotEqual(self.screen(), saved[0])
        b.wait_for("document.querySelector('#slot').options[0].textContent.startsWith('slot 1: ')", 10)
        self.assertEqual(b.eval("document.querySelector('#slot').options[1].textContent"), "slot 2")
        b.eval("document.querySelector('#pause').click()")
        b.eval("document.querySelector('#state-load').click()")
        b.wait_for("!a2page.stateBusy() && a2page.status().includes('loaded')", 10)
        self.assertEqual(b.eval("a2page.status()"), "machine loaded from slot 1 for demo.dsk")
        self.assertEqual(self.machine(), saved)
        b.eval(f"a2page.step({self.RUN_ON})")
        self.assertEqual(self.machine(), ran_on)
        # Running at the page's pace from there, the counter goes on.
        b.eval("document.querySelector('#pause').click()")
        b.wait_for(f"a2page.clock() != {ran_on[2]}", 10)

    def test_a_state_the_machine_cannot_take_is_refused_saying_why(self):
        b = self.browser
        saved = self.counting_then_saved()
        # (what is in drive 1, slot, what the page says); each refusal
        # leaves the machine as it was.
        cases = [
            ("", 2, "slot 2 holds no state for demo.dsk"),
            ("d[4096] ^= 0xFF;", 1, "state not loaded: the image demo.dsk has changed since the save"),
        ]
        for tweak, slot, said in cases:
            with self.subTest(said=said):
                self.demo_in_drive_1(tweak)
                b.eval(f"(() => {{ const s = document.querySelector('#slot'); s.value = '{slot}';"
                       " s.dispatchEvent(new Event('change')); })()")
                self.press("F12", "F12", 123)
                b.wait_for("!a2page.stateBusy() && document.querySelector('#status').className === 'error'", 10)
                self.assertEqual(b.eval("a2page.status()"), said)
                self.assertEqual(self.machine(), saved)
        # Another disk has slots of its own.
        b.eval("fetch('demo.dsk').then(r => r.arrayBuffer())"
               ".then(x => a2page.insertBytes(0, 'other.dsk', new Uint8Array(x), false))", await_promise=True)
        self.press("F12", "F12", 123)
        b.wait_for("!a2page.stateBusy() && a2page.status().includes('holds no state')", 10)
        self.assertEqual(b.eval("a2page.status()"), "slot 1 holds no state for other.dsk")
        # F10 goes round the slots; the saved disk back in, slot 1 loads.
        self.demo_in_drive_1()
        for want in (2, 3, 4, 5, 6, 7, 8, 1):
            self.press("F10", "F10", 121)
            self.assertEqual(b.eval("a2page.stateSlot()"), want)
        b.eval("a2page.step(100000)")
        self.press("F12", "F12", 123)
        b.wait_for("!a2page.stateBusy() && a2page.status().includes('loaded')", 10)
        self.assertEqual(self.machine(), saved)

    def test_a_state_keeps_a_written_disk_and_a_load_asks_before_dropping_writes(self):
        b = self.browser
        self.monitor()
        self.forget_states()
        self.drop("#screen", os.path.join(self.tmp, "demo.hdv"))
        b.wait_for("a2page.path(2) === '/disks/demo.hdv'", 10)
        with open(os.path.join(BIN, "HDDRVR.ROM"), "rb") as f:
            entry = f.read()[255]
        # Block 0 := 11 22 33 44 repeated, through the card's block entry
        # (as in the download test above).
        self.type("2000:11 22 33 44\r2004<2000.21FBM\r")
        self.type("300:A9 02 85 42 A9 70 85 43 A9 00 85 44 85 46 85 47\r")
        self.type(f"310:A9 20 85 45 20 {entry:02X} C7 60\r300G\r")
        b.wait_for("a2page.changed(2)", 10)
        pause = "document.querySelector('#pause').click()"
        b.eval(pause)
        self.press("F11", "F11", 122)
        b.wait_for("!a2page.stateBusy() && a2page.status().includes('saved')", 10)
        self.assertEqual(b.eval("a2page.status()"), "machine saved in slot 1 for demo.hdv")
        saved = self.machine()
        block0 = "Array.from(a2page.module().FS.readFile('/disks/demo.hdv').slice(0, 8))"
        # The written block went into the page's copy, which is still not
        # the user's: the page goes on counting it as changed.
        self.assertEqual(b.eval(block0), [0x11, 0x22, 0x33, 0x44] * 2)
        self.assertTrue(b.eval("a2page.changed(2)"))
        # A second write, not in the file: loading would drop it, so the page asks.
        b.eval(pause)
        self.type("2000:55 66 77 88\r2004<2000.21FBM\r300G\r")
        b.wait_for("a2page.module()._a2web_dirty(2)", 10)
        time.sleep(0.2)
        b.eval(pause)
        for accept in (False, True):
            with self.subTest(accept=accept):
                before = self.machine()
                d = b.eval_answering("document.querySelector('#state-load').click()", accept=accept)
                self.assertEqual(d["type"], "confirm")
                self.assertIn("hard disk 1", d["message"])
                b.wait_for("!a2page.stateBusy()", 10)
                self.assertEqual(self.machine(), saved if accept else before)
                self.assertNotEqual(before, saved)
        # The image as the state has it, still to be downloaded.
        self.assertEqual(b.eval(block0), [0x11, 0x22, 0x33, 0x44] * 2)
        self.assertTrue(b.eval("a2page.changed(2)"))
        self.assertFalse(b.eval("a2page.module()._a2web_dirty(2)"))


def main():
    global WEB, BIN
    ap = argparse.ArgumentParser()
    ap.add_argument("--web", required=True, help="the folder make web writes")
    ap.add_argument("--bin", required=True, help="the native build's bin folder (a2run, demo disks)")
    args, rest = ap.parse_known_args()
    WEB, BIN = os.path.abspath(args.web), os.path.abspath(args.bin)
    if not os.path.exists(cdp.CHROMIUM):
        print(f"{cdp.CHROMIUM} is missing: tools/install-deps.sh web-test installs it", file=sys.stderr)
        return 1
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    failed = len(result.failures) + len(result.errors)
    print(f"{result.testsRun - failed - len(result.skipped)} passed, {failed} failed, {len(result.skipped)} skipped")
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
