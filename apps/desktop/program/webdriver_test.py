#!/usr/bin/python3
"""The program's own window driven by WebDriver (a build with DRIVE_WEBDRIVER).

Under the desktop test launcher: Xvfb, the contract service on the API
port with a stored session, two small fixture servers of this script on the
gateway and editor ports (the gateway records form posts; the editor serves
a page and a script of a foreign origin), a recording "xdg-open" first on
PATH, and WebKitWebDriver driving the program's window with the embedded
page, which takes over the stored session and shows the signed-in frame.
A python-dbusmock notification daemon on the private bus records what
reaches the desktop's notification service. The ports are the build's
fixed loopback origins.

    webdriver_test.py PROGRAM FAKE_SERVICE API GATEWAY EDITOR
"""
import http.server
import os
import stat
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request

from webdriver_rig import (ASSET_ORIGIN, PATIENCE, call, check, free_port, program_options, service_call, session,
                           stage, wait_bus_name, wait_files, wait_for_frame, wait_for_page, wait_until)



class Fixture(http.server.ThreadingHTTPServer):
    """A loopback server that records what reaches it and serves fixed pages."""

    def __init__(self, origin, pages):
        self.posts = []
        self.gets = []
        self.seen = threading.Condition()
        self.pages = pages
        self.origin = origin
        port = urllib.parse.urlsplit(origin).port
        super().__init__(("127.0.0.1", port), FixtureHandler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def wait_post(self, path):
        with self.seen:
            if not self.seen.wait_for(lambda: any(p == path for p, _ in self.posts), PATIENCE):
                raise AssertionError(f"no form post reached {path}: {self.posts}")


class FixtureHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with self.server.seen:
            self.server.gets.append(self.path)
        page = self.server.pages.get(urllib.parse.urlsplit(self.path).path)
        if page is None:
            self.send_error(404)
            return
        mime, body = page
        self.send_response(200)
        self.send_header("Content-Type", mime)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body.encode())

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode()
        with self.server.seen:
            self.server.posts.append((self.path, body))
            self.server.seen.notify_all()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(b"<p>posted</p>")


def recording_opener(root):
    """A folder holding an "xdg-open" that appends its arguments to a file."""
    folder = os.path.join(root, "opener")
    os.makedirs(folder)
    record = os.path.join(root, "opened.txt")
    script = os.path.join(folder, "xdg-open")
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$*\" >>'{record}'\n")
    os.chmod(script, stat.S_IRWXU)
    return folder, record


def wait_opened(record, url):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        if os.path.exists(record) and url in open(record).read().splitlines():
            return
        time.sleep(0.05)
    raise AssertionError(f"xdg-open never got {url}")


def notified(log, text):
    """The Notify calls the daemon recorded whose arguments hold `text`."""
    if not os.path.exists(log):
        return 0
    return sum(1 for line in open(log, encoding="utf-8") if " Notify " in line and text in line)


def refused_call(answer, command):
    """A frame's own channel call was refused: the shell's ACL answer, or no
    answer at all where the reply, meant for the asset origin only, is not
    handed to the frame."""
    return answer.startswith("failed:") or answer == f'"Command {command} not allowed by ACL"'


def main():
    program, fake, api, gateway, editor = sys.argv[1:6]
    root = os.environ["DESKTOP_TEST_ROOT"]
    with stage(fake, api) as run:
        service, children = run.service, run.children
        notices = os.path.join(root, "notifications.log")
        children.append(subprocess.Popen([sys.executable, "-m", "dbusmock", "--template", "notification_daemon",
                                          "-l", notices], stdout=subprocess.DEVNULL))
        wait_bus_name("org.freedesktop.Notifications")

        gateway_server = Fixture(gateway, {})
        editor_server = Fixture(editor, {
            "/script.js": ("text/javascript", "window.foreignRan = true;"),
            # A frame on the editor's origin calls the command channel itself.
            "/caller.html": ("text/html", """<script>
              fetch('ipc://localhost/session_token', {method: 'POST', body: '{}'})
                .then((r) => r.text(), (e) => 'failed: ' + e)
                .then((t) => parent.postMessage({caller: t}, '*'));</script>"""),
        })
        foreign_server = Fixture(f"http://127.0.0.1:{free_port()}", {"/page.html": ("text/html", "<p>foreign</p>")})
        opener_dir, opened = recording_opener(root)
        os.environ["PATH"] = opener_dir + os.pathsep + os.environ["PATH"]

        options = program_options(program)

        with session(options, root) as driver:
            run_checks(driver, gateway, editor, gateway_server, foreign_server, opened)
            stream_checks(driver, service.address, service.seed, notices)
            prepare_restart(driver)
        # A second start with the same folders: the page keeps its storage and
        # signs in with its form, and the program takes the session over.
        with session(options, root) as driver:
            sign_in_checks(driver)
        print("webdriver: the embedded page, its policy, the capability check, the opener and navigation as expected")


def prepare_restart(driver):
    """Dark theme kept in the page's storage; English chosen in the account
    menu, whose texts load then, as a module of their own under the page's
    policy; the session ended."""
    driver.execute_script("localStorage.setItem('drive.theme', 'dark');")
    check("switched from Arabic to English", driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      const root = document.documentElement;
      const before = [root.lang, root.dir];
      document.querySelector('[data-testid=frame] [data-testid=account-menu]').click();
      const pick = () => {
        const item = [...document.querySelectorAll('[role=menuitem]')].find((b) => b.textContent.trim() === 'English');
        item ? item.click() : setTimeout(pick, 50);
      };
      // The choice closes the menu; opened again, it offers Arabic.
      const wait = () => {
        const item = [...document.querySelectorAll('[role=menuitem]')].find((b) => b.textContent.trim() === 'العربية');
        if (item) return done([...before, root.lang, root.dir, localStorage.getItem('drive.locale')]);
        if (root.lang === 'en' && !document.querySelector('[role=menu]')) document.querySelector('[data-testid=frame] [data-testid=account-menu]').click();
        setTimeout(wait, 50);
      };
      pick();
      wait();"""), ["ar", "rtl", "en", "ltr", "en"])
    check("session_clear", call(driver, "session_clear"), ["ok", None])


def sign_in_checks(driver):
    wait_for_page(driver)
    check("theme kept across a restart", driver.execute_script(
        "return document.documentElement.classList.contains('dark')"), True)
    email = driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      const find = () => {
        const label = [...document.querySelectorAll('label')].find((l) => l.textContent.includes('E-mail'));
        label && label.control ? done(label.control) : setTimeout(find, 50);
      };
      find();""")
    password = driver.execute_script("""
      return [...document.querySelectorAll('label')].find((l) => l.textContent.includes('Password')).control;""")
    email.send_keys("ada@example.test")
    password.send_keys("ulo-drive-demo")
    driver.find_element("xpath", "//button[normalize-space()='Sign in']").click()
    check("signed in with the form", wait_for_frame(driver, "AL"), True)
    check("the program holds the session", call(driver, "session_has"), ["ok", True])


def download_checks(driver):
    """A download the page starts lands in the XDG download folder (the
    launcher's "~/Received") under the final component of its name; a taken
    name gets a free one, and a name with ".." writes nowhere else."""
    home = os.environ["HOME"]
    received = os.path.join(home, "Received")
    save = """
      const [name, text] = arguments;
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
      a.download = name;
      document.body.append(a); a.click(); a.remove();"""
    driver.execute_script(save, "notes.txt", "first")
    check("one download", wait_files(received, 1), ["notes.txt"])
    driver.execute_script(save, "notes.txt", "second")
    check("a taken name", wait_files(received, 2), ["notes 2.txt", "notes.txt"])
    driver.execute_script(save, "../../escape/notes.txt", "third")
    names = wait_files(received, 3)
    contents = {n: open(os.path.join(received, n)).read() for n in names}
    check("contents", sorted(contents.values()), ["first", "second", "third"])
    check("nothing outside the download folder", [n for n in os.listdir(home) if n != "Received"
                                                   and not n.startswith(".")], [])
    check("no folder named by the offer", os.path.exists(os.path.join(os.path.dirname(home), "escape")), False)


def stream_checks(driver, address, field, log):
    """A notification pushed on the service's stream reaches the desktop's
    notification service once, though its id comes twice."""
    driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      const wait = () => document.querySelector('[data-testid=bell][data-live=true]') ? done() : setTimeout(wait, 50);
      wait();""")
    account = field["account"]
    organization = service_call(address, "/v1/organizations", token=field["access token"])[0]["id"]

    def push(actor, name):
        return service_call(address, "/__control/notifications", {
            "accountId": account, "organizationId": organization, "event": "item_shared",
            "data": {"actor": actor, "name": name}})["id"]

    first = push("Ana", "Plan.pdf")
    service_call(address, "/__control/notifications/event", {
        "accountId": account, "event": "notification",
        "data": {"id": first, "organizationId": organization, "type": "item_shared"}})
    push("Bo", "Budget.xlsx")
    # Each shown notification is looked up on its own, so the two may land in
    # either order; the repeated id is dropped when it arrives, before either.
    wait_until("both pushed notifications reach the notification service",
               lambda: notified(log, "Budget.xlsx") and notified(log, "Plan.pdf"))
    check("notifications of the repeated id", notified(log, "Plan.pdf"), 1)


def run_checks(driver, gateway, editor, gateway_server, foreign_server, opened):
    wait_for_page(driver)
    check("page origin", driver.execute_script("return location.origin"), ASSET_ORIGIN)

    # The page takes over the program's session and shows the signed-in frame
    # with the account from the contract service.
    check("signed-in frame", wait_for_frame(driver, "AL"), True)

    # The policy header comes with the page, not with its scripts or styles.
    headers = driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      const urls = ['/index.html', ...[...document.querySelectorAll('script[src], link[rel=stylesheet]')]
        .map((e) => e.src || e.href)];
      Promise.all(urls.map((u) => fetch(u).then((r) => [new URL(u, location).pathname,
        r.headers.get('Content-Security-Policy')]))).then(done);""")
    check("policy on index.html", headers[0][1] is not None and "frame-src" in headers[0][1], True)
    check("assets without a policy", [h for h in headers[1:] if h[1] is not None], [])
    check("assets listed", len(headers) > 1, True)

    features = driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      let evaluated = true;
      try { eval('1'); } catch (e) { evaluated = false; }
      const wasm = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]);
      WebAssembly.compile(wasm).then(() => true, () => false).then((compiled) => done({
        evaluated, compiled, locks: !!navigator.locks, broadcast: typeof BroadcastChannel === 'function'}));""")
    check("eval, WebAssembly.compile, locks, BroadcastChannel", features,
          {"evaluated": False, "compiled": True, "locks": True, "broadcast": True})

    # Inline scripts run only with the hash of one the page was built with;
    # inline styles apply.
    inline = driver.execute_script("""
      const root = document.documentElement;
      const theme = document.querySelector('script:not([src])').textContent;
      const changed = theme.replace('"dark",d', '"darj",d');
      const run = (text) => { const s = document.createElement('script'); s.textContent = text; document.head.append(s); };
      localStorage.setItem('drive.theme', 'dark');
      root.classList.remove('dark');
      run(theme);
      const same = root.classList.contains('dark');
      run(changed);
      const styled = document.createElement('div');
      styled.setAttribute('style', 'color: rgb(1, 2, 3)');
      document.body.append(styled);
      localStorage.removeItem('drive.theme');
      return {same, changedOne: changed.length === theme.length && changed !== theme,
              changedRan: root.classList.contains('darj'), style: getComputedStyle(styled).color};""")
    check("inline script and style", inline, {"same": True, "changedOne": True, "changedRan": False,
                                               "style": "rgb(1, 2, 3)"})

    # The capability check, seen from the page.
    check("app version", call(driver, "plugin:app|version"), ["ok", "0.1.0"])
    check("app_info", call(driver, "app_info")[1].get("coreVersion"), "0.1.0")
    check("misspelt command", call(driver, "sync_statuz"), ["rejected", "Command sync_statuz not found"])
    check("ungranted shell command", call(driver, "plugin:notification|notify", {"title": "x"}),
          ["rejected", "Command plugin:notification|notify not allowed by ACL"])
    check("granted shell command without a handler", call(driver, "plugin:image|from_path", {"path": "/etc/passwd"}),
          ["rejected", "Command from_path not found"])

    # A script of another origin is refused; a frame outside the frame
    # origins never loads; the editor's frame loads, but its own command call
    # is refused.
    frames = driver.execute_async_script("""
      const [editor, , done] = arguments;
      const script = document.createElement('script');
      script.src = editor + '/script.js';
      const loaded = new Promise((ok) => { script.onload = () => ok('loaded'); script.onerror = () => ok('refused'); });
      document.head.append(script);
      const answer = new Promise((ok) => addEventListener('message', (e) => e.data.caller && ok(e.data.caller)));
      const foreign = document.createElement('iframe');
      foreign.src = arguments[1] + '/page.html';
      const frame = document.createElement('iframe');
      frame.src = editor + '/caller.html';
      document.body.append(foreign, frame);
      Promise.all([loaded, answer]).then(([s, a]) => done({script: s, ran: !!window.foreignRan, caller: a}));""",
                                     editor, foreign_server.origin)
    check("editor frame's call", refused_call(frames.pop("caller"), "session_token"), True)
    check("foreign script", frames, {"script": "refused", "ran": False})
    check("a frame outside frame-src never loads", foreign_server.gets, [])

    # A sandboxed frame (origin "null", as a file preview) asks to end the
    # session: refused, nothing runs.
    frame = driver.execute_script("""
      const frame = document.createElement('iframe');
      frame.sandbox = 'allow-scripts';
      frame.srcdoc = '<p>preview</p>';
      document.body.append(frame);
      return frame;""")
    driver.switch_to.frame(frame)
    refused = driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      fetch('ipc://localhost/session_clear', {method: 'POST', body: '{}'})
        .then((r) => r.text(), (e) => 'failed: ' + e).then(done);""")
    driver.switch_to.default_content()
    check("sandboxed frame", refused_call(refused, "session_clear"), True)
    check("session kept", call(driver, "session_has"), ["ok", True])

    # The archive download's form post into a hidden frame reaches the gateway.
    driver.execute_script("""
      const gateway = arguments[0];
      const frame = document.createElement('iframe');
      frame.name = 'download'; frame.hidden = true;
      const form = document.createElement('form');
      form.method = 'POST'; form.action = gateway + '/archive'; form.target = 'download';
      const input = document.createElement('input');
      input.name = 'files'; input.value = 'a,b';
      form.append(input);
      document.body.append(frame, form);
      form.submit();""", gateway)
    gateway_server.wait_post("/archive")

    # The opener: https goes to xdg-open, file:// is refused.
    check("open_url https", call(driver, "plugin:opener|open_url", {"url": "https://example.test/help"}), ["ok", None])
    wait_opened(opened, "https://example.test/help")
    check("open_url file", call(driver, "plugin:opener|open_url", {"url": "file:///etc/passwd"}),
          ["rejected", "Not allowed to open url file:///etc/passwd"])

    # A plain link to another origin: the window stays, the opener gets it.
    driver.execute_script("""
      const link = document.createElement('a');
      link.href = 'https://example.test/plain'; link.id = 'plain'; link.textContent = 'plain';
      document.body.prepend(link);""")
    driver.find_element("id", "plain").click()
    wait_opened(opened, "https://example.test/plain")
    check("still on the asset origin", driver.execute_script("return location.origin"), ASSET_ORIGIN)

    download_checks(driver)

    # The window refuses sizes below its minimum.
    driver.set_window_size(400, 300)
    size = driver.get_window_size()
    check("minimum size", size["width"] >= 800 and size["height"] >= 560, True)


if __name__ == "__main__":
    main()
