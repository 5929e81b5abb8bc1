#!/usr/bin/python3
"""accessibility-tree.py PROGRAM: on the X display it is given (on-display.sh),
starts a private session bus and the accessibility bus with its registry,
runs PROGRAM as a screen reader's user would, and reads the program's
accessibility tree through AT-SPI (pyatspi): the question at start, every
control of the composer with its role and name, and Setup. The buttons are
pressed through AT-SPI's actions. Exit 77 (skipped) when the accessibility
stack is not installed."""
import importlib.util
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

DBUS_DAEMON = "/usr/bin/dbus-daemon"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"
# Generous: a loaded 2-core machine starts Qt slowly. Every wait ends as soon
# as what it waits for is there.
DEADLINE = 90.0

# The composer's controls, as a screen reader lists them.
COMPOSER_CONTROLS = [
    ("combo box", "From"), ("text", "Groups"), ("text", "Subject"), ("text", "Organization"),
    ("text", "CC"), ("text", "Reply-To"), ("text", "Other"), ("text", "Signature"),
    ("text", "Message body"),
    ("push button", "Preview..."), ("push button", "Send!"), ("push button", "Send later"),
    ("check box", "Add signature"), ("push button", "Setup..."), ("push button", "Exit"),
    ("push button", "Save..."), ("push button", "Load..."), ("push button", "Sent..."),
    ("status bar", "Status"), ("filler", "Message headers"),
    ("page tab", "Standard"), ("page tab", "Additional"), ("page tab", "Signature"),
    ("page tab", "Information"),
]
# The fields that start with a placeholder, and the placeholder each shows.
PLACEHOLDERS = {
    "From": "Select or type in your E-mail",
    "Groups": None,  # its text is long; any description naming it will do
    "Subject": "Type in a subject of your message",
    "Message body": "Replace with your text",
}
SETUP_CONTROLS = [
    ("push button", "OK"), ("push button", "Cancel"), ("push button", "Message..."),
    ("push button", "Titles..."), ("push button", "Other..."),
    ("radio button", "Do not use proxy"), ("radio button", "Use proxy"),
    ("radio button", "Use system proxy settings"),
    ("text", "Proxy server"), ("text", "Posting service"),
]
CONTROL_ROLES = {"push button", "check box", "radio button", "text", "combo box", "page tab",
                 "page tab list", "status bar", "spin button", "slider", "list", "table",
                 "tree", "toggle button", "menu item", "password text", "entry"}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


class Peers:
    """The processes this test starts, each in a process group of its own,
    so that what they start in turn (the accessibility bus, the registry)
    ends with them."""

    def __init__(self):
        self.children = []

    def start(self, args, env, **kwargs):
        child = subprocess.Popen(args, env=env, start_new_session=True, **kwargs)
        self.children.append(child)
        return child

    def stop(self):
        for child in reversed(self.children):
            try:
                os.killpg(child.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                child.wait(timeout=20)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
            # What the group's leader left behind.
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def wait_for(what, probe, deadline=DEADLINE):
    end = time.monotonic() + deadline
    error = None
    while True:
        try:
            found = probe()
        except Exception as e:  # the tree changes while it is read; a bus not there yet
            found, error = None, e
        if found:
            return found
        if time.monotonic() > end:
            fail(what + " did not come up" + (f" (last: {error})" if error else ""))
            return None
        time.sleep(0.1)


def session_bus(folder, peers, env):
    """A session bus of the test's own; it starts no services."""
    config = os.path.join(folder, "session.conf")
    with open(config, "w") as f:
        f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
    read_end, write_end = os.pipe()
    peers.start([DBUS_DAEMON, "--nofork", "--config-file=" + config, "--print-address=%d" % write_end],
                env, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        address = f.readline().strip()
    if not address:
        raise RuntimeError("the session bus did not start")
    return address


def accessibility_bus(peers, env, log):
    # --a11y=1 sets org.a11y.Status.IsEnabled, as a desktop does while a
    # screen reader runs; Qt's bridge reads it when the program starts.
    peers.start([BUS_LAUNCHER, "--launch-immediately", "--a11y=1"], env, stdout=log, stderr=log)

    from gi.repository import Gio, GLib
    session = Gio.DBusConnection.new_for_address_sync(
        env["DBUS_SESSION_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def address():
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack()[0]
    try:
        return wait_for("the accessibility bus", address)
    finally:
        session.close_sync(None)


def role(node):
    return node.getRoleName()


def collect(node, out, depth=0):
    if node is None or depth > 40:
        return
    out.append(node)
    for i in range(node.childCount):
        collect(node.getChildAtIndex(i), out, depth + 1)


def nodes(root):
    out = []
    collect(root, out)
    return out


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return None


def app_named(desktop, name):
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def window_with(app, predicate):
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and predicate(w):
            return w
    return None


def has_control(window, role_name, name):
    return any(role(n) == role_name and n.name == name for n in nodes(window))


def find_control(window, role_name, name):
    for n in nodes(window):
        if role(n) == role_name and n.name == name:
            return n
    return None


def press(window, name):
    button = find_control(window, "push button", name)
    if button is None:
        fail(f"no button {name!r} to press")
        return False
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            return action.doAction(i)
    return action.doAction(0)


def check_every_control_named(window, what):
    for n in nodes(window):
        if role(n) in CONTROL_ROLES and not n.name.strip():
            # A combo box's own line edit is named through the box.
            parent = n.parent
            if parent is not None and role(parent) == "combo box" and parent.name.strip():
                continue
            fail(f"{what}: a {role(n)} has no name")


def check_expected(window, expected, what):
    for role_name, name in expected:
        if not has_control(window, role_name, name):
            fail(f"{what}: no {role_name} named {name!r}")


def check_question(app):
    question = wait_for("the question at start",
                        lambda: window_with(app, lambda w: role(w) == "alert" and has_control(w, "push button", "No")))
    if question is None:
        return False
    if question.name != "Confirm":
        fail(f"the question is named {question.name!r}")
    check_every_control_named(question, "the question")
    check_expected(question, [("push button", "Yes"), ("push button", "No")], "the question")
    if not any(role(n) == "label" and "regist" in n.name.lower() for n in nodes(question)):
        fail("the question's text is not in the tree")
    # "No": the composer without registering, as Escape would.
    press(question, "No")
    return wait_for("the question to close",
                    lambda: window_with(app, lambda w: role(w) in ("dialog", "alert")) is None) is not None


def check_composer(app):
    # A window, named by its title.
    composer = wait_for("the composer", lambda: window_with(
        app, lambda w: role(w) == "frame" and w.name == "Pellomar!" and has_control(w, "text", "Message body")))
    if composer is None:
        return None
    check_every_control_named(composer, "the composer")
    check_expected(composer, COMPOSER_CONTROLS, "the composer")
    for n in nodes(composer):
        if role(n) not in ("text", "combo box"):
            continue
        shown = text_of(n)
        # A field is named by its label, never by what it holds.
        if shown and n.name == shown:
            fail(f"the composer: a {role(n)} is named by its text {shown!r}")
        if n.name in PLACEHOLDERS:
            placeholder = PLACEHOLDERS[n.name]
            if "placeholder" not in n.description:
                fail(f"the composer: {n.name!r} shows its placeholder and its description does not say so: "
                     f"{n.description!r}")
            elif placeholder and placeholder not in n.description:
                fail(f"the composer: {n.name!r}'s description does not name its placeholder: {n.description!r}")
    pyatspi = pyatspi_module()
    body = find_control(composer, "text", "Message body")
    if body is not None and not (body.getState().contains(pyatspi.STATE_MULTI_LINE)
                                 and body.getState().contains(pyatspi.STATE_EDITABLE)):
        fail("the composer: the body is not an editable text of many lines")
    sender = find_control(composer, "combo box", "From")
    if sender is not None and not any(role(n) == "text" and n.getState().contains(pyatspi.STATE_EDITABLE)
                                      for n in nodes(sender)):
        fail("the composer: the From box cannot be typed into")
    return composer


def pyatspi_module():
    # Imported once the environment names the test's own session bus.
    import pyatspi
    return pyatspi


def check_setup(app, composer):
    press(composer, "Setup...")
    setup = wait_for("Setup", lambda: window_with(
        app, lambda w: role(w) == "dialog" and has_control(w, "text", "Posting service")))
    if setup is None:
        return
    check_every_control_named(setup, "Setup")
    check_expected(setup, SETUP_CONTROLS, "Setup")
    press(setup, "Cancel")
    wait_for("Setup to close", lambda: window_with(app, lambda w: role(w) == "dialog") is None)


def main():
    program = sys.argv[1]
    if not all(os.access(p, os.X_OK) for p in (DBUS_DAEMON, BUS_LAUNCHER, REGISTRY)) or \
            importlib.util.find_spec("pyatspi") is None:
        print("needs dbus-daemon, at-spi2-core and python3-pyatspi", file=sys.stderr)
        return 77
    folder = tempfile.mkdtemp(prefix="pellomar-atspi-")
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    # Nothing of the machine's own buses: the session bus is this test's, and
    # the accessibility bus puts its socket into the runtime folder.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
                        "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "QT_SCALE_FACTOR", "QT_FONT_DPI",
                        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "NO_AT_BRIDGE", "QT_ACCESSIBILITY")}
    env.update(HOME=folder, XDG_CONFIG_HOME=folder + "/config", XDG_DATA_HOME=folder + "/data",
               XDG_STATE_HOME=folder + "/state", XDG_CACHE_HOME=folder + "/cache", XDG_RUNTIME_DIR=runtime,
               GSETTINGS_BACKEND="memory", QT_QPA_PLATFORM="xcb")
    peers = Peers()
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(16)
    log = open(os.path.join(folder, "peers.log"), "w")
    try:
        env["DBUS_SESSION_BUS_ADDRESS"] = session_bus(folder, peers, env)
        if not accessibility_bus(peers, env, log):
            return 1
        program_env = dict(env, PELLOMAR_SERVICE_HOST="127.0.0.1:%d" % silent.getsockname()[1])
        peers.start([program], program_env, stdout=log, stderr=log)
        # pyatspi finds the accessibility bus through the session bus it is given.
        os.environ.update(env)
        pyatspi = pyatspi_module()
        desktop = pyatspi.Registry.getDesktop(0)
        app = wait_for("the program in the accessibility tree",
                       lambda: app_named(desktop, os.path.basename(program)))
        if app is not None and check_question(app):
            composer = check_composer(app)
            if composer is not None:
                check_setup(app, composer)
    finally:
        peers.stop()
        log.close()
        silent.close()
        if failures:
            with open(os.path.join(folder, "peers.log")) as f:
                sys.stderr.write(f.read()[-4000:])
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failed", file=sys.stderr)
        return 1
    print("the accessibility tree names every control")
    return 0


if __name__ == "__main__":
    sys.exit(main())
