"""A headless Chromium driven over the DevTools protocol, standard library only.

Starts Debian's chromium with a fresh profile and a debugging port chosen by
the browser, speaks the protocol over a small hand-written WebSocket client
(RFC 6455: a client's masked frames, fragments, ping and close), and serves a
folder on 127.0.0.1 for the page under test. Nothing here downloads anything.
"""

import base64
import functools
import http.server
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time

CHROMIUM = os.environ.get("A2_CHROMIUM", "/usr/bin/chromium")


class WebSocket:
    """One client connection: text messages in and out."""

    def __init__(self, url, timeout=30):
        m = re.match(r"ws://([^/:]+):(\d+)(/.*)", url)
        if not m:
            raise ValueError("not a ws:// address: " + url)
        host, port, path = m.group(1), int(m.group(2)), m.group(3)
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        req = (f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
               f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(req.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError("the browser closed the connection during the handshake")
            head += chunk
        head, self.buf = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ConnectionError("handshake refused: " + head.decode(errors="replace"))

    def _read(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the browser closed the connection")
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def _send_frame(self, opcode, payload):
        head = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i & 3] for i, b in enumerate(payload))
        self.sock.sendall(head + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def recv(self):
        """The next whole text message."""
        parts = []
        while True:
            b0, b1 = self._read(2)
            opcode, n = b0 & 0x0F, b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            mask = self._read(4) if b1 & 0x80 else None
            data = self._read(n)
            if mask:
                data = bytes(b ^ mask[i & 3] for i, b in enumerate(data))
            if opcode == 0x9:  # ping
                self._send_frame(0xA, data)
                continue
            if opcode == 0x8:
                raise ConnectionError("the browser closed the connection")
            if opcode in (0x0, 0x1, 0x2):
                parts.append(data)
                if b0 & 0x80:
                    return b"".join(parts).decode()

    def close(self):
        try:
            self._send_frame(0x8, b"")
        except OSError:
            pass
        self.sock.close()


class Server:
    """The folder on 127.0.0.1 at a free port, in a thread."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    """What `python3 -m http.server` serves, without its log lines."""

    def log_message(self, *args):
        pass


class ProtocolError(RuntimeError):
    pass


class Browser:
    """A headless Chromium with one page attached."""

    def __init__(self, timeout=60):
        self.profile = tempfile.mkdtemp(prefix="a2web-chromium-")
        args = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                f"--user-data-dir={self.profile}", "--remote-debugging-port=0", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        url = None
        deadline = time.time() + timeout
        while time.time() < deadline:
            line = self.proc.stderr.readline().decode(errors="replace")
            if not line and self.proc.poll() is not None:
                break
            m = re.search(r"DevTools listening on (ws://\S+)", line)
            if m:
                url = m.group(1)
                break
        if not url:
            self.close()
            raise RuntimeError("chromium did not start")
        # Keep reading its stderr, or a full pipe would stall it.
        threading.Thread(target=self._drain, daemon=True).start()
        self.ws = WebSocket(url)
        self.next_id = 0
        self.events = []
        self.replies = {}
        target = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in target if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]

    def _drain(self):
        try:
            while self.proc.stderr.read(65536):
                pass
        except (OSError, ValueError):
            pass

    def send(self, method, session=None, **params):
        """Sends a command without waiting; its id."""
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params}
        if session:
            msg["sessionId"] = self.session
        self.ws.send(json.dumps(msg))
        return self.next_id

    def _pump(self, deadline):
        """One message; events are kept, replies returned."""
        left = deadline - time.time()
        if left <= 0:
            raise TimeoutError("no answer from the browser")
        self.ws.sock.settimeout(left)
        try:
            msg = json.loads(self.ws.recv())
        except socket.timeout:
            raise TimeoutError("no answer from the browser")
        if "method" in msg:
            self.events.append(msg)
            return None
        self.replies[msg.get("id")] = msg
        return msg

    def reply(self, cid, timeout=60, method="command"):
        deadline = time.time() + timeout
        while cid not in self.replies:
            self._pump(deadline)
        r = self.replies.pop(cid)
        if "error" in r:
            raise ProtocolError(f"{method}: {r['error']}")
        return r.get("result", {})

    def call(self, method, session=None, timeout=60, **params):
        """A command of the browser (session None) or of the page (session True)."""
        return self.reply(self.send(method, session, **params), timeout, method)

    def navigate(self, url, leave=True, timeout=30):
        """Goes to url. A page that asks before it is left (beforeunload) is
        answered with leave; returns that dialog's params, or None."""
        cid = self.send("Page.navigate", session=True, url=url)
        deadline = time.time() + timeout
        asked = None
        while cid not in self.replies:
            if asked is None:
                for i, e in enumerate(self.events):
                    if e["method"] == "Page.javascriptDialogOpening":
                        asked = self.events.pop(i)["params"]
                        self.send("Page.handleJavaScriptDialog", session=True, accept=leave)
                        break
            if asked is not None and not leave:
                break
            self._pump(deadline)
        self.replies.pop(cid, None)
        return asked

    def page(self, method, **params):
        return self.call(method, session=True, **params)

    def wait_event(self, method, timeout=30, match=lambda p: True):
        """The first event of that name (already seen or arriving) whose params match."""
        deadline = time.time() + timeout
        while True:
            for i, e in enumerate(self.events):
                if e["method"] == method and match(e.get("params", {})):
                    del self.events[i]
                    return e["params"]
            try:
                self._pump(deadline)
            except TimeoutError:
                raise TimeoutError("no " + method)

    def eval_answering(self, expr, accept, timeout=10):
        """Evaluates expr, which opens a dialog (confirm, alert), answering it
        with accept; the dialog's params."""
        cid = self.send("Runtime.evaluate", session=True, expression=expr, returnByValue=True)
        d = self.wait_event("Page.javascriptDialogOpening", timeout=timeout)
        self.send("Page.handleJavaScriptDialog", session=True, accept=accept)
        self.reply(cid, timeout)
        return d

    def eval(self, expr, await_promise=False):
        r = self.page("Runtime.evaluate", expression=expr, returnByValue=True, awaitPromise=await_promise)
        if "exceptionDetails" in r:
            raise ProtocolError(f"{expr}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def wait_for(self, expr, timeout=30, interval=0.1):
        """Waits until expr is truthy in the page; its value."""
        deadline = time.time() + timeout
        while True:
            v = self.eval(expr)
            if v:
                return v
            if time.time() > deadline:
                raise TimeoutError("never true: " + expr)
            time.sleep(interval)

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
