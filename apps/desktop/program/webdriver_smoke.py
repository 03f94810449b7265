#!/usr/bin/python3
"""WebDriver smoke run of the desktop program (a build with DRIVE_WEBDRIVER).

Under the desktop test launcher: Xvfb, the contract service with a stored
session, WebKitWebDriver driving the program's own window. The page calls
app_info and receives "sync://status"; a sandboxed (foreign-origin) frame's
call is refused.

    webdriver_smoke.py PROGRAM FAKE_SERVICE
"""
import json
import os
import socket
import subprocess
import sys

from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options
from selenium.webdriver.webkitgtk.service import Service


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    program, fake = sys.argv[1], sys.argv[2]
    root = os.environ["DESKTOP_TEST_ROOT"]
    children = []
    try:
        read, write = os.pipe()
        children.append(subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24",
                                          "-nolisten", "tcp"], pass_fds=[write]))
        os.close(write)
        display = os.read(read, 16).decode().strip()
        os.environ["DISPLAY"] = ":" + display
        os.environ["NO_AT_BRIDGE"] = "1"

        service = subprocess.Popen([fake], stdout=subprocess.PIPE, text=True)
        children.append(service)
        lines = [service.stdout.readline().strip() for _ in range(7)]
        address = lines[0]
        field = {line.rsplit(" ", 1)[0]: line.rsplit(" ", 1)[1] for line in lines[1:]}
        data = os.path.join(os.environ["XDG_DATA_HOME"], "com.brackenvolts.drive")
        os.makedirs(data, exist_ok=True)
        with open(os.open(os.path.join(data, "session.json"), os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(json.dumps({"server": address, "refreshToken": field["refresh token"],
                                "userId": field["account"], "deviceId": field["device"]}, separators=(",", ":")))
        os.environ["DRIVE_API_URL"] = address

        options = Options()
        options.binary_location = program
        options.add_argument("--automation")
        driver = webdriver.WebKitGTK(options=options,
                                     service=Service(executable_path="WebKitWebDriver", port=free_port(),
                                                     log_path=os.path.join(root, "webdriver.log")))
        driver.set_script_timeout(90)
        try:
            driver.execute_async_script("""
              const done = arguments[arguments.length - 1];
              const wait = () => document.body && document.body.dataset.ready ? done() : setTimeout(wait, 50);
              wait();""")
            info = driver.execute_async_script("""
              const done = arguments[arguments.length - 1];
              window.__uloShell.invoke('app_info').then(done, (e) => done({rejected: e}));""")
            assert info.get("coreVersion") == "0.1.0", info
            # A sandboxed frame (origin "null", as a file preview) asks to end the
            # session: refused, nothing runs.
            frame = driver.execute_script("""
              const frame = document.createElement('iframe');
              frame.sandbox = 'allow-scripts';
              frame.srcdoc = '<p>preview</p>';
              document.body.append(frame);
              return frame;""")
            driver.switch_to.frame(frame)
            driver.execute_async_script("""
              const done = arguments[arguments.length - 1];
              fetch('ipc://localhost/session_clear', {method: 'POST', body: '{}'})
                .then((r) => r.text(), (e) => 'failed: ' + e).then(done);""")
            driver.switch_to.default_content()
            still = driver.execute_async_script("""
              const done = arguments[arguments.length - 1];
              window.__uloShell.invoke('session_has').then(done, (e) => done('rejected: ' + e));""")
            assert still is True, still
            status = driver.execute_async_script("""
              const done = arguments[arguments.length - 1];
              window.__uloShell.listen('sync://status', (event) => done(event.payload))
                .then(() => window.__uloShell.invoke('session_clear'));""")
            assert "namespaces" in status, status
            print("webdriver smoke: app_info, sync://status and the refused frame all as expected")
        finally:
            driver.quit()
    finally:
        for child in reversed(children):
            child.terminate()
            child.wait()


if __name__ == "__main__":
    main()
