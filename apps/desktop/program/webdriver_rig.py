"""What the WebDriver runs of the real program share: the display, the
contract service with its control routes and a stored session, the
program's WebDriver options, and waiting on a condition."""
import json
import os
import subprocess
import time
import urllib.parse
import urllib.request

from selenium.common.exceptions import WebDriverException
from selenium.webdriver.webkitgtk.options import Options

from webdriver_test import PATIENCE


def wait_until(label, probe):
    """Polls `probe` until it answers something true; the bound is patience, not timing."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        got = probe()
        if got:
            return got
        time.sleep(0.1)
    raise AssertionError(f"never: {label}")


def switch_language(driver, lang):
    """Reloads the page in `lang` (kept in its storage), and waits until the
    new document has it; scripts may fail while the old one unloads."""
    driver.execute_script("localStorage.setItem('drive.locale', arguments[0]); location.reload();", lang)

    def ready():
        try:
            return driver.execute_script(
                "return document.readyState === 'complete' && document.documentElement.lang === arguments[0]"
                " && Boolean(window.__ULO_BRIDGE__)", lang)
        except WebDriverException:
            return False
    wait_until(f"the page in {lang}", ready)


def start_display(children):
    """Xvfb on a free display, for this process and its children."""
    read, write = os.pipe()
    children.append(subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24",
                                      "-nolisten", "tcp"], pass_fds=[write]))
    os.close(write)
    os.environ["DISPLAY"] = ":" + os.read(read, 16).decode().strip()
    os.environ["NO_AT_BRIDGE"] = "1"


def program_options(program, *arguments):
    options = Options()
    options.binary_location = program
    options.add_argument("--automation")
    for argument in arguments:
        options.add_argument(argument)
    options.set_capability("browserName", "Ulo Drive")  # the name the program gives its session
    return options


class Service:
    """The contract service with its control routes and a seeded account."""

    def __init__(self, program, api, *flags):
        port = urllib.parse.urlsplit(api).port
        self.process = subprocess.Popen([program, "--port", str(port), "--control", *flags], stdout=subprocess.PIPE,
                                        text=True)
        self.address = self.process.stdout.readline().strip()
        self.seed = {}
        while "refresh token" not in self.seed:
            line = self.process.stdout.readline().strip()
            if not line:
                raise AssertionError("the contract service ended early")
            key, value = line.rsplit(" ", 1)
            self.seed[key] = value

    def control(self, route, body):
        request = urllib.request.Request(f"{self.address}/__control/{route}", data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, timeout=PATIENCE) as answer:
            return json.loads(answer.read() or b"null")

    def get(self, path, token):
        request = urllib.request.Request(f"{self.address}{path}", headers={"Authorization": f"Bearer {token}"})
        with urllib.request.urlopen(request, timeout=PATIENCE) as answer:
            return json.loads(answer.read())

    def store_session(self):
        """The session the program finds at start, as a signed-in run leaves it."""
        data = os.path.join(os.environ["XDG_DATA_HOME"], "com.brackenvolts.drive")
        os.makedirs(data, exist_ok=True)
        with open(os.open(os.path.join(data, "session.json"), os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(json.dumps({"server": self.address, "refreshToken": self.seed["refresh token"],
                                "userId": self.seed["account"], "deviceId": self.seed["device"]},
                               separators=(",", ":")))
