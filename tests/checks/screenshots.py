#!/usr/bin/env python3
"""screenshots.py PROGRAM SHOTS [RUN...]: on the X display it is given
(on-display.sh), runs PROGRAM as a user would, by keys, and takes a
screenshot of the question at start, the composer, Setup, the progress
dialog of a post the service holds, the result viewer of a preview and the
Sent window, into SHOTS/<run>-*.png, for a person to look at. Each RUN is a
setting: "en", "de" (German), "font20" (the desktop's 9 pt font as large as
20 pt), "scale200" (200 %), and German with either of the last two.
Fails when a window does not come up."""
import os
import http.server
import shutil
import subprocess
import sys
import tempfile
import threading
import time

GERMAN = {"LC_ALL": "C.UTF-8", "LANGUAGE": "de"}
# The general font is 9 pt; at this font resolution it is as large as 20 pt.
FONT20 = {"QT_FONT_DPI": "213", "QT_ENABLE_HIGHDPI_SCALING": "0"}
SCALE200 = {"QT_SCALE_FACTOR": "2"}
RUNS = {
    "en": {},
    "de": GERMAN,
    "font20": FONT20,
    "scale200": SCALE200,
    "de-font20": {**GERMAN, **FONT20},
    "de-scale200": {**GERMAN, **SCALE200},
}
# The mnemonics that differ in German.
GERMAN_KEYS = {"body": "alt+n", "preview": "alt+u", "sent": "alt+t"}
ENGLISH_KEYS = {"body": "alt+m", "preview": "alt+p", "sent": "alt+n"}


class Service(http.server.ThreadingHTTPServer):
    """The posting service: while holding, a request waits for the end of
    the run without an answer; else every post is answered with a page."""
    daemon_threads = True

    def __init__(self):
        self.hold = threading.Event()
        self.hold.set()
        self.done = threading.Event()
        super().__init__(("127.0.0.1", 0), ServiceHandler)


class ServiceHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.server.hold.is_set():
            self.server.done.wait(60)
            return
        page = b"<html><body><h1>Preview</h1><pre>A line of text.</pre></body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def log_message(self, *args):
        pass


def windows(pid):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    return r.stdout.split()


def wait_for_windows(pid, count, what, seconds=30.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if len(windows(pid)) >= count:
            time.sleep(0.8)  # drawn
            return True
        time.sleep(0.1)
    print(f"FAIL: {what} did not come up", file=sys.stderr)
    return False


def wait_for_fewer(pid, count, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end and len(windows(pid)) > count:
        time.sleep(0.1)
    time.sleep(0.3)


def keys(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "60", *names], check=False)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=False)


def shot(folder, name):
    subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=False)


def run_once(program, shots, run):
    home = tempfile.mkdtemp(prefix="pellomar-shots-")
    service = Service()
    threading.Thread(target=service.serve_forever, daemon=True).start()
    keys_of = GERMAN_KEYS if run.startswith("de") else ENGLISH_KEYS
    ok = True
    env = {k: v for k, v in os.environ.items()
           if k not in ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "QT_SCALE_FACTOR", "QT_FONT_DPI")}
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_STATE_HOME=home + "/state", XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
               PELLOMAR_SERVICE_HOST="127.0.0.1:%d" % service.server_address[1], **RUNS[run])
    with open(os.path.join(shots, run + "-program.log"), "w") as log:
        program_run = subprocess.Popen([program], env=env, stdout=log, stderr=log)
    try:
        # No registration cookie: the program asks first.
        ok &= wait_for_windows(program_run.pid, 2, "the question at start")
        shot(shots, run + "-question")
        keys("Escape")
        wait_for_fewer(program_run.pid, 1)
        shot(shots, run + "-composer")
        # Setup's mnemonic is E in both languages.
        keys("alt+e")
        ok &= wait_for_windows(program_run.pid, 2, "Setup")
        shot(shots, run + "-setup")
        keys("Escape")
        wait_for_fewer(program_run.pid, 1)
        # A message, then Send: the service holds it.
        type_text("user@example.org")
        keys("Tab")
        type_text("test.group")
        keys("Tab")
        type_text("Hello")
        keys(keys_of["body"], "ctrl+a")
        type_text("A line of text.")
        keys("alt+s")
        ok &= wait_for_windows(program_run.pid, 2, "the progress dialog")
        shot(shots, run + "-progress")
        keys("Escape")
        wait_for_fewer(program_run.pid, 1)
        # Preview: the service answers with a page, shown in the result viewer.
        service.hold.clear()
        keys(keys_of["preview"])
        ok &= wait_for_windows(program_run.pid, 2, "the result viewer", seconds=60)
        shot(shots, run + "-viewer")
        keys("Escape")
        wait_for_fewer(program_run.pid, 1)
        keys(keys_of["sent"])
        ok &= wait_for_windows(program_run.pid, 2, "the Sent window")
        shot(shots, run + "-sent")
    finally:
        program_run.terminate()
        try:
            program_run.wait(timeout=5)
        except subprocess.TimeoutExpired:
            program_run.kill()
        service.done.set()
        service.shutdown()
        service.server_close()
        shutil.rmtree(home, ignore_errors=True)
    return ok


def main():
    program, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    ok = all([run_once(program, shots, run) for run in (sys.argv[3:] or list(RUNS))])
    print(f"screenshots in {shots}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
