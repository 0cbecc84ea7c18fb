#!/usr/bin/env python3
"""End-to-end test of the real host binary under X, driven through WebKitWebDriver.

usage: e2e.py HOST_BINARY [--junit FILE] [--screenshots DIR]

Starts a private D-Bus session and a WebKitWebDriver on a free loopback port, lets the driver launch
the host with --automation, and checks what the page and the host do. Every wait is bounded.
"""
import argparse
import base64
import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.error
import urllib.request
from xml.sax.saxutils import escape, quoteattr


def free_port() -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(predicate, timeout: float, what: str, interval: float = 0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


class Driver:
    def __init__(self, port: int):
        self.base = f"http://127.0.0.1:{port}"
        self.session = None

    def request(self, method: str, path: str, body=None, timeout: float = 30):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"null")
        except urllib.error.HTTPError as error:
            return json.loads(error.read() or b"null")

    def ready(self) -> bool:
        try:
            return bool(self.request("GET", "/status", timeout=2)["value"]["ready"])
        except (OSError, ValueError, KeyError, TypeError):
            return False

    def start(self, binary: str, args):
        answer = self.request("POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": args}}}})
        value = answer.get("value", {})
        if "sessionId" not in value:
            raise AssertionError(f"no session: {answer}")
        self.session = value["sessionId"]

    def execute(self, script: str, *args):
        answer = self.request("POST", f"/session/{self.session}/execute/sync", {"script": script, "args": list(args)})
        if isinstance(answer.get("value"), dict) and "error" in answer["value"]:
            raise AssertionError(f"script failed: {answer['value']}")
        return answer.get("value")

    def execute_async(self, script: str, *args):
        answer = self.request("POST", f"/session/{self.session}/execute/async", {"script": script, "args": list(args)})
        if isinstance(answer.get("value"), dict) and "error" in answer["value"]:
            raise AssertionError(f"script failed: {answer['value']}")
        return answer.get("value")

    def screenshot(self) -> bytes:
        return base64.b64decode(self.request("GET", f"/session/{self.session}/screenshot")["value"])


# Posts one message to the host's IPC bridge, as the page's own transport does, and returns the
# reply text.
POST = """
const done = arguments[arguments.length - 1];
const id = 900000 + Math.floor(Math.random() * 100000);
window.addEventListener("corvanta:ipc-reply", function onReply(event) {
  const answer = JSON.parse(event.detail);
  if (answer.id !== id) return;
  window.removeEventListener("corvanta:ipc-reply", onReply);
  done(answer.reply);
});
window.dispatchEvent(new CustomEvent("corvanta:ipc", { detail: JSON.stringify({ id, text: arguments[0] }) }));
"""

# Posts one message without waiting for its reply.
SEND = """
window.dispatchEvent(new CustomEvent("corvanta:ipc", { detail: JSON.stringify({ id: 1, text: arguments[0] }) }));
return true;
"""


class Probe(http.server.BaseHTTPRequestHandler):
    hits = 0

    def do_GET(self):  # noqa: N802 (the server's naming)
        Probe.hits += 1
        self.send_response(200)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(b"reached")

    def log_message(self, *args):
        pass


def host_pid(parent: int, name: str):
    return next(iter(child_pids(parent, name)), None)


# The live children of `parent` named `name`.
def child_pids(parent: int, name: str):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as comm:
                    command = comm.read().strip()
            except OSError:
                continue
            if int(fields[1]) == parent and command == name[:15] and fields[0] != "Z":
                found.append(int(entry))
    return found


def alive(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--junit")
    parser.add_argument("--screenshots", default=None)
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("e2e: no DISPLAY; run under xvfb-run", file=sys.stderr)
        return 2

    work = tempfile.mkdtemp(prefix="corvanta-e2e-")
    shots = options.screenshots or work
    os.makedirs(shots, exist_ok=True)
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_CACHE_HOME=os.path.join(work, "cache"), NO_AT_BRIDGE="1", GTK_USE_PORTAL="0", GTK_A11Y="none")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True, env=env)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    port = free_port()
    driver_log = open(os.path.join(work, "driver.log"), "w")
    driver_process = subprocess.Popen(["WebKitWebDriver", f"--port={port}", "--host=127.0.0.1"], env=env,
                                      stdout=driver_log, stderr=subprocess.STDOUT)
    probe = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Probe)
    threading.Thread(target=probe.serve_forever, daemon=True).start()
    driver = Driver(port)
    results = []
    state = {}

    def case(name):
        def run(fn):
            started = time.monotonic()
            try:
                fn()
                results.append((name, time.monotonic() - started, None))
                print(f"  ok   {name}")
            except Exception as error:  # noqa: BLE001 (a failed case is reported, the rest still run)
                detail = "".join(traceback.format_exception_only(type(error), error)).strip()
                results.append((name, time.monotonic() - started, detail))
                print(f"  FAIL {name}: {detail}")
            return fn
        return run

    try:
        def driver_up():
            if driver_process.poll() is not None:
                raise AssertionError(f"WebKitWebDriver exited with {driver_process.returncode}")
            return driver.ready()

        wait_for(driver_up, 15, "WebKitWebDriver")

        @case("the host starts under the driver and the entry renders the start page")
        def _():
            driver.start(os.path.abspath(options.binary), ["--automation"])
            state["pid"] = wait_for(lambda: host_pid(driver_process.pid, os.path.basename(options.binary)), 10, "host process")
            page = wait_for(lambda: driver.execute(
                "const root = document.getElementById('root');"
                "return root && root.textContent.includes('Corvanta') ? "
                "[window.corvantaPlatform, document.title, location.href, root.textContent, window.innerWidth, window.innerHeight] : null"),
                20, "the start page")
            platform, title, href, text, width, height = page
            assert platform == "macos", page
            assert title == "Corvanta", page
            assert href == "corvanta://localhost/index.html", page
            assert "Open Corvanta" not in text and "Abre Corvanta" not in text, page
            assert (width, height) == (1280, 840), page
            assert driver.execute("return window.isSecureContext && typeof crypto.randomUUID === 'function'") is True
            # The IPC handler is not visible to the page's own scripts, only the bridge's events are.
            assert driver.execute("return Boolean(window.webkit && window.webkit.messageHandlers && "
                                  "window.webkit.messageHandlers.ipc)") is False

        @case("a command round trip answers desktop_platform")
        def _():
            reply = driver.execute_async(POST, json.dumps({"cmd": "desktop_platform", "args": {}}))
            assert json.loads(reply) == {"ok": "macos"}, reply

        @case("a task command round trip reaches the store on the worker and answers")
        def _():
            write = driver.execute_async(POST, json.dumps({"cmd": "local_store", "args": {"request": {
                "op": "writeText", "path": "e2e.txt", "text": "hola"}}}))
            assert "ok" in json.loads(write), write
            read = driver.execute_async(POST, json.dumps({"cmd": "local_store", "args": {"request": {
                "op": "readText", "path": "e2e.txt"}}}))
            assert json.loads(read) == {"ok": "hola"}, read
            bad = driver.execute_async(POST, json.dumps({"cmd": "keep_awake", "args": {"active": "true"}}))
            assert json.loads(bad)["err"].startswith("invalid args `active` for command `keep_awake`"), bad

        @case("frames cannot reach the host")
        def _():
            outcome = driver.execute_async("""
const done = arguments[0];
const frame = document.createElement("iframe");
document.body.appendChild(frame);
const inner = frame.contentWindow;
let present = false;
inner.addEventListener("corvanta:ipc-present", () => { present = true; });
inner.dispatchEvent(new inner.CustomEvent("corvanta:ipc-probe"));
const handler = Boolean(inner.webkit && inner.webkit.messageHandlers && inner.webkit.messageHandlers.ipc);
frame.remove();
done([present, handler]);
""")
            assert outcome == [False, False], outcome

        @case("an unknown command name is rejected as not found")
        def _():
            reply = driver.execute_async(POST, json.dumps({"cmd": "Desktop_platform", "args": {}}))
            assert json.loads(reply) == {"err": "Command Desktop_platform not found"}, reply
            reply = driver.execute_async(POST, json.dumps({"cmd": "plugin:window|close", "args": {}}))
            assert json.loads(reply) == {"err": "Command plugin:window|close not allowed by ACL"}, reply

        @case("the content security policy blocks remote requests")
        def _():
            url = f"http://127.0.0.1:{probe.server_address[1]}/probe"
            outcome = driver.execute_async(
                "const done = arguments[1];"
                "fetch(arguments[0]).then(() => done('fetched'), (e) => done('blocked ' + e.name));", url)
            assert outcome == "blocked TypeError", outcome
            # A load the policy blocks ends in the image's error event.
            image = driver.execute_async(
                "const done = arguments[1]; const img = new Image();"
                "img.onload = () => done('loaded'); img.onerror = () => done('error');"
                "img.src = arguments[0]; document.body.appendChild(img);", url + "?img")
            assert image == "error", image
            assert Probe.hits == 0, f"the probe server was reached {Probe.hits} times"

        @case("a screenshot shows the window")
        def _():
            png = driver.screenshot()
            assert png.startswith(b"\x89PNG"), png[:8]
            path = os.path.join(shots, "e2e-webview.png")
            with open(path, "wb") as out:
                out.write(png)
            screen = os.path.join(shots, "e2e-screen.png")
            subprocess.run(["import", "-window", "root", screen], check=True, timeout=20, env=env)
            print(f"  screenshots: {path} {screen}")

        @case("a second launch hands over and ends without a window")
        def _():
            second = subprocess.run([os.path.abspath(options.binary)], env=env, timeout=20, capture_output=True)
            assert second.returncode == 0, second
            assert alive(state["pid"]), "the running instance ended"

        @case("an exit request is held while the page listens, and destroying the window ends the process")
        def _():
            pid = state["pid"]
            # Take the page's own close guard (the first listener) out and listen without acting.
            reply = driver.execute_async(POST, json.dumps({"cmd": "plugin:event|unlisten", "args": {
                "event": "close-requested", "eventId": 1}}))
            assert json.loads(reply) == {"ok": None}, reply
            reply = driver.execute_async(POST, json.dumps({"cmd": "plugin:event|listen", "args": {
                "event": "close-requested", "target": {"kind": "Window", "label": "main"}, "handler": {"$channel": 424242}}}))
            assert json.loads(reply) == {"ok": 2}, f"the page's guard should hold the first listener id: {reply}"
            # Record what reaches the listener's channel; the request held is the proof the exit waits.
            driver.execute("const ipc = window.__corvantaIpc; const deliver = ipc.deliver; window.e2eHeld = [];"
                           "ipc.deliver = (channel, message) => channel === 424242 ? window.e2eHeld.push(message)"
                           " : deliver(channel, message); return true;")
            os.kill(pid, signal.SIGTERM)
            held = wait_for(lambda: driver.execute("return window.e2eHeld.length ? window.e2eHeld : null"), 20,
                            "the close request on the listener's channel")
            assert held[0]["event"] == "close-requested", held
            assert alive(pid), "the exit was not held back"
            assert driver.execute("return document.title") == "Corvanta"
            # The window goes away with the script's reply, so the driver may report the call as failed.
            driver.request("POST", f"/session/{driver.session}/execute/sync", {
                "script": SEND, "args": [json.dumps({"cmd": "plugin:window|destroy", "args": {}})]})
            wait_for(lambda: not alive(pid), 30, "the host to end")

        @case("an exit request goes to the page's close guard, which destroys the window and ends the process")
        def _():
            driver.request("DELETE", f"/session/{driver.session}", timeout=10)
            driver.start(os.path.abspath(options.binary), ["--automation"])
            pid = wait_for(lambda: host_pid(driver_process.pid, os.path.basename(options.binary)), 10, "host process")
            wait_for(lambda: driver.execute("return window.corvantaPlatform || null"), 20, "the entry")
            os.kill(pid, signal.SIGINT)
            wait_for(lambda: not alive(pid), 30, "the host to end")

        @case("after the web process dies the start page loads afresh, and an exit request still ends the host with 0")
        def _():
            driver.request("DELETE", f"/session/{driver.session}", timeout=10)
            # Without the driver: it ends its session with the page, and a host it controls keeps the window
            # for the driver. WebKit starts a web process only to load a page, so a new one proves the reload.
            host = subprocess.Popen([os.path.abspath(options.binary)], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            try:
                def started_web_process(old=()):
                    web = wait_for(lambda: next((p for p in child_pids(host.pid, "WebKitWebProcess") if p not in old),
                                                None), 20, "a web process for the start page")
                    # WebKit aborts the host when a web process dies before its start-up handshake, and the page
                    # registers its close listener once its script has run: give both time before the kill.
                    time.sleep(3)
                    return web

                first = started_web_process()
                os.kill(first, signal.SIGKILL)
                second = started_web_process(old=(first,))
                os.kill(second, signal.SIGKILL)
                started_web_process(old=(first, second))
                host.send_signal(signal.SIGTERM)
                code = host.wait(timeout=30)
                assert code == 0, f"exit code {code}: {host.stderr.read().decode(errors='replace')[-2000:]}"
            finally:
                if host.poll() is None:
                    host.kill()
                    host.wait()

    finally:
        for process in (driver_process, bus):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        probe.shutdown()
        driver_log.close()

    failed = [r for r in results if r[2]]
    if failed:
        with open(os.path.join(work, "driver.log")) as log:
            print(log.read()[-4000:], file=sys.stderr)
    if options.junit:
        lines = ['<?xml version="1.0" encoding="UTF-8"?>',
                 f'<testsuite name="e2e" tests="{len(results)}" failures="{len(failed)}">']
        for name, seconds, failure in results:
            lines.append(f'  <testcase classname="e2e" name={quoteattr(name)} time="{seconds:.3f}">')
            if failure:
                lines.append(f'    <failure message={quoteattr(failure.splitlines()[0])}>{escape(failure)}</failure>')
            lines.append('  </testcase>')
        lines.append('</testsuite>')
        with open(options.junit, "w") as out:
            out.write("\n".join(lines) + "\n")
    if not options.screenshots:
        shutil.rmtree(work, ignore_errors=True)
    print(f"e2e: {len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
