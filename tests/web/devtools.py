"""A small client of the DevTools protocol, for the tests of the player's web page: the
system's chromium started headless, one page driven over a WebSocket, and a static web
server on 127.0.0.1 for the page and the tests' files. Standard library only.

    with Browser() as browser, SiteServer({"/": site, "/t/": stage}) as server:
        page = browser.page()
        page.go(server.url("/"))
        page.evaluate("1 + 1")
"""

import base64
import http.server
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request

CHROMIUM_FLAGS = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-extensions", "--mute-audio", "--autoplay-policy=no-user-gesture-required",
                  "--window-size=1000,900", "--remote-debugging-port=0"]


class DevToolsError(Exception):
    pass


def find_chromium():
    """The browser: $CHROMIUM, or chromium on PATH."""
    for candidate in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser"):
        if candidate and shutil.which(candidate):
            return shutil.which(candidate)
    raise DevToolsError("no chromium found (set CHROMIUM, or install Debian's chromium)")


# ---- the WebSocket ----

class WebSocket:
    """A client WebSocket (RFC 6455) of text messages, enough for the DevTools protocol."""

    def __init__(self, url, timeout):
        parts = urllib.parse.urlsplit(url)
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        request = ("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                   % (parts.path, parts.hostname, parts.port, key))
        self.sock.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise DevToolsError("the browser closed the WebSocket while opening it")
            head += chunk
        status = head.split(b"\r\n", 1)[0]
        if b" 101 " not in status:
            raise DevToolsError("the browser refused the WebSocket: %r" % status)
        self.buffer = head.split(b"\r\n\r\n", 1)[1]

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise DevToolsError("the browser closed the WebSocket")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def send(self, text):
        data = text.encode()
        head = bytes([0x81])
        if len(data) < 126:
            head += bytes([0x80 | len(data)])
        elif len(data) < 1 << 16:
            head += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        self.sock.sendall(head + mask + masked)

    def receive(self):
        """The next whole text message."""
        message = b""
        while True:
            first, second = self._read(2)
            opcode, length = first & 0x0F, second & 0x7F
            if length == 126:
                (length,) = struct.unpack(">H", self._read(2))
            elif length == 127:
                (length,) = struct.unpack(">Q", self._read(8))
            mask = self._read(4) if second & 0x80 else None
            payload = self._read(length)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if opcode == 0x8:
                raise DevToolsError("the browser closed the WebSocket")
            if opcode == 0x9:  # ping
                continue
            if opcode in (0x1, 0x0, 0x2):
                message += payload
                if first & 0x80:
                    return message.decode()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


# ---- the browser and its page ----

class Page:
    """One page target: commands with their answers, events kept until asked for."""

    def __init__(self, ws_url, timeout=60):
        self.ws = WebSocket(ws_url, timeout)
        self.next_id = 0
        self.events = []
        self.timeout = timeout
        self.send("Page.enable")
        self.send("Runtime.enable")

    def send(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.receive())
            if message.get("id") == my_id:
                if "error" in message:
                    raise DevToolsError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression, await_promise=True):
        """The value of a JavaScript expression (a promise is awaited)."""
        result = self.send("Runtime.evaluate", expression=expression, awaitPromise=await_promise,
                           returnByValue=True, timeout=self.timeout * 1000)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise DevToolsError("JavaScript: %s" % text)
        return result["result"].get("value")

    def go(self, url):
        self.events = []
        self.send("Page.navigate", url=url)
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            if any(e.get("method") == "Page.loadEventFired" for e in self.events):
                return
            self.events.append(json.loads(self.ws.receive()))
        raise DevToolsError("%s did not load" % url)

    def wait_for(self, expression, limit=30, step=0.05):
        """Waits until a JavaScript expression is true; gives its value."""
        deadline = time.monotonic() + limit
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise DevToolsError("still false after %ss: %s" % (limit, expression))
            time.sleep(step)

    def key(self, key, code, text="", modifiers=0, key_code=0):
        """A real key press and release, as the keyboard gives it."""
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code, "modifiers": modifiers,
                "windowsVirtualKeyCode": key_code}
        if text:
            down["text"] = text
        self.send("Input.dispatchKeyEvent", **down)
        self.send("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, modifiers=modifiers,
                  windowsVirtualKeyCode=key_code)

    def set_files(self, selector, paths):
        """Chooses host files in a file input, as a user does in its dialog."""
        root = self.send("DOM.getDocument")["root"]["nodeId"]
        node = self.send("DOM.querySelector", nodeId=root, selector=selector)["nodeId"]
        if not node:
            raise DevToolsError("no %s on the page" % selector)
        self.send("DOM.setFileInputFiles", files=list(paths), nodeId=node)

    def window(self, width, height, ratio=1):
        """Gives the page a window of width x height CSS pixels at `ratio` device pixels each."""
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                  mobile=False)

    def screenshot(self, clip):
        """A PNG of the page's area clip = (x, y, width, height), at one pixel a CSS pixel."""
        x, y, width, height = clip
        result = self.send("Page.captureScreenshot", format="png",
                           clip={"x": x, "y": y, "width": width, "height": height, "scale": 1})
        return base64.b64decode(result["data"])

    def close(self):
        self.ws.close()


class Browser:
    """The system's chromium, headless, with a fresh profile; ends with the block."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="morvix-chromium-")
        flags = CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # chromium's sandbox does not run as root
        self.process = subprocess.Popen([find_chromium()] + flags + ["about:blank"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.port = self._port()
        self.pages = []

    def _port(self):
        path = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise DevToolsError("chromium ended: %s" % self.process.stderr.read().decode(errors="replace"))
            try:
                with open(path) as f:
                    return int(f.readline())
            except (OSError, ValueError):
                time.sleep(0.05)
        raise DevToolsError("chromium gave no DevTools port")

    def page(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % self.port, timeout=10) as r:
            targets = json.load(r)
        target = next(t for t in targets if t.get("type") == "page")
        page = Page(target["webSocketDebuggerUrl"])
        self.pages.append(page)
        return page

    def close(self):
        for page in self.pages:
            page.close()
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---- the web server ----

class SiteServer:
    """A static web server on 127.0.0.1: each URL prefix served from its folder."""

    def __init__(self, roots):
        self.roots = sorted(roots.items(), key=lambda item: -len(item[0]))
        self.requests = []
        self.responses = []  # (path, status) of every answer
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def translate_path(self, path):
                path = urllib.parse.unquote(urllib.parse.urlsplit(path).path)
                for prefix, folder in server.roots:
                    if path.startswith(prefix):
                        rest = [p for p in path[len(prefix):].split("/") if p not in ("", ".", "..")]
                        return os.path.join(folder, *rest)
                return "/nonexistent"

            def log_message(self, *args):
                server.requests.append(self.path)

            def log_request(self, code="-", size="-"):
                server.responses.append((urllib.parse.urlsplit(self.path).path, int(code)))
                super().log_request(code, size)

        Handler.extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map)
        Handler.extensions_map[".wasm"] = "application/wasm"
        Handler.extensions_map[".js"] = "text/javascript"
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.httpd.server_address[1], path)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
