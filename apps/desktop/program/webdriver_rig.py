"""What the WebDriver runs of the real program share: the display, the
contract service with its control routes and a stored session, one
WebDriver session over a fresh start of the program, the page's bridge,
and waiting on a condition (with patience, never a pause)."""
import ctypes
import json
import os
import socket
import subprocess
import time
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import NoSuchWindowException, WebDriverException
from selenium.webdriver.webkitgtk.options import Options


ASSET_ORIGIN = "ulo-app://localhost"
PATIENCE = 90  # seconds; a bound on waiting for an event, never a pause


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_bus_name(name):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        owned = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                               capture_output=True, text=True)
        if "true" in owned.stdout:
            return
        time.sleep(0.05)
    raise AssertionError(f"{name} never appeared on the bus")


def service_call(address, path, body=None, token=None):
    request = urllib.request.Request(address + path, data=None if body is None else json.dumps(body).encode(),
                                     method="GET" if body is None else "POST")
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, timeout=PATIENCE) as answer:
        return json.loads(answer.read())


def call(driver, command, args=None):
    """One command through the page's bridge: ("ok", value) or ("rejected", text)."""
    return driver.execute_async_script("""
      const [command, args, done] = arguments;
      window.__ULO_BRIDGE__.invoke(command, args).then((v) => done(['ok', v]), (e) => done(['rejected', e]));""",
                                       command, args or {})


def check(label, got, want):
    if got != want:
        raise AssertionError(f"{label}: got {got!r}, want {want!r}")


def program_states(pids):
    """Each remaining program's name and state, for a failure's message."""
    states = []
    for p in pids:
        try:
            with open(f"/proc/{p}/status") as f:
                states.append(" ".join(line.split(None, 1)[1].strip() for line in f
                                       if line.startswith(("Name:", "State:", "PPid:"))))
        except OSError:
            pass
    return states


class session:
    """One WebDriver session over a fresh start of the program; leaving it
    waits until that program has ended."""

    def __init__(self, options, root):
        self.options, self.root = options, root

    def __enter__(self):
        self.driver = webdriver.WebKitGTK(executable_path="WebKitWebDriver", port=free_port(), options=self.options,
                                          service_log_path=os.path.join(self.root, "webdriver.log"))
        self.driver.set_script_timeout(PATIENCE)
        driver_pid = self.driver.service.process.pid
        with open(f"/proc/{driver_pid}/task/{driver_pid}/children") as f:
            self.programs = [int(p) for p in f.read().split()]
        return self.driver

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        except NoSuchWindowException:
            pass  # closing only hides the window; the driver still ends the program
        deadline = time.monotonic() + PATIENCE
        while any(os.path.exists(f"/proc/{p}") for p in self.programs):
            if time.monotonic() > deadline:
                raise AssertionError(f"the program did not end with its session: {program_states(self.programs)}")
            time.sleep(0.05)
        return False


def wait_for_page(driver):
    driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      const wait = () => document.readyState === 'complete' && window.__ULO_BRIDGE__ ? done() : setTimeout(wait, 50);
      wait();""")


def wait_for_frame(driver, initials):
    """The signed-in frame, known by the account button's initials."""
    return driver.execute_async_script("""
      const [initials, done] = arguments;
      const wait = () => {
        const account = document.querySelector('[data-testid=frame] [data-testid=account-menu]');
        account && account.textContent.trim() === initials ? done(true) : setTimeout(wait, 50);
      };
      wait();""", initials)


def written(path):
    # WebKit removes the empty reservation before it moves its own file in,
    # so a name just listed may be briefly gone.
    try:
        return os.path.getsize(path) > 0
    except FileNotFoundError:
        return False


def wait_files(folder, count):
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        # WebKit writes beside the destination first, then moves it over.
        done = [n for n in os.listdir(folder) if not n.endswith(".wkdownload")] if os.path.isdir(folder) else []
        if len(done) == count and all(written(os.path.join(folder, n)) for n in done):
            return sorted(done)
        time.sleep(0.05)
    raise AssertionError(f"downloads in {folder}: {os.listdir(folder) if os.path.isdir(folder) else 'none'}")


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
    new document has it; scripts may fail while the old one unloads. The old
    document is marked, since it may have the language already."""
    driver.execute_script(
        "localStorage.setItem('drive.locale', arguments[0]); window.__ULO_LEAVING__ = true; location.reload();", lang)

    def ready():
        try:
            return driver.execute_script(
                "return !window.__ULO_LEAVING__ && document.readyState === 'complete'"
                " && document.documentElement.lang === arguments[0] && Boolean(window.__ULO_BRIDGE__)", lang)
        except WebDriverException:
            return False
    wait_until(f"the page in {lang}", ready)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _Attributes(ctypes.Structure):
    # XWindowAttributes up to map_state, then room for the rest.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("rest", ctypes.c_long * 16)]


def _xlib():
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_Attributes)]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    # The program's windows come and go during the walk: X errors are ignored.
    x11.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
    x11.XSetErrorHandler(x11.ignore_errors)
    return x11


def _find_shown(x11, display, title):
    """The viewable window named `title`, or 0."""
    def find(window):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
            match = name.value.decode(errors="replace") == title
            attributes = _Attributes()
            if match and x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)) and \
                    attributes.map_state == 2:  # IsViewable
                return window
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                              ctypes.byref(count)):
            return 0
        found = 0
        for i in range(count.value):
            found = find(children[i])
            if found:
                break
        if children:
            x11.XFree(children)
        return found
    return find(x11.XDefaultRootWindow(display))


def ask_to_close(title):
    """Asks the mapped window named `title` to close, as a window manager
    would (WM_DELETE_WINDOW); False when no such window is shown."""
    x11 = _xlib()
    display = x11.XOpenDisplay(None)
    if not display:
        return False
    try:
        window = _find_shown(x11, display, title)
        if not window:
            return False
        event = _Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.l[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        return True
    finally:
        x11.XCloseDisplay(display)


def park_pointer():
    """Moves the pointer to the screen's far corner, off a window at the
    screen's origin: Xvfb starts it in the middle, over the window, where
    WebKit redraws what it hovers whenever it next updates its hover state."""
    x11 = _xlib()
    x11.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                 ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("no X display")
    try:
        x11.XWarpPointer(display, 0, x11.XDefaultRootWindow(display), 0, 0, 0, 0,
                         x11.XDisplayWidth(display, 0) - 1, x11.XDisplayHeight(display, 0) - 1)
        x11.XSync(display, 0)
    finally:
        x11.XCloseDisplay(display)


class Damage:
    """Counts what is drawn into the shown window named `title`, as the X
    server reports it (DAMAGE events, one per drawn rectangle): a frame the
    page draws reaches the window, however WebKit composes it."""

    def __init__(self, title):
        self.x11 = _xlib()
        self.damage = ctypes.cdll.LoadLibrary("libXdamage.so.1")
        self.damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                      ctypes.POINTER(ctypes.c_int)]
        self.damage.XDamageCreate.restype = ctypes.c_ulong
        self.damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.display = self.x11.XOpenDisplay(None)
        base, error = ctypes.c_int(), ctypes.c_int()
        if not self.display or not self.damage.XDamageQueryExtension(self.display, ctypes.byref(base),
                                                                       ctypes.byref(error)):
            raise AssertionError("the X server has no DAMAGE extension")
        self.notify = base.value  # XDamageNotify
        window = _find_shown(self.x11, self.display, title)
        if not window:
            raise AssertionError(f"no shown window named {title!r}")
        self.damage.XDamageCreate(self.display, window, 0)  # XDamageReportRawRectangles
        self.x11.XSync(self.display, 0)
        self.drawn = 0

    def count(self):
        """Rectangles drawn since the counter was made."""
        self.x11.XSync(self.display, 0)
        event = _Event()
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, ctypes.byref(event))
            if event.xclient.type == self.notify:
                self.drawn += 1
        return self.drawn

    def close(self):
        self.x11.XCloseDisplay(self.display)


def start_display(children):
    """Xvfb on a free display, for this process and its children. The
    display numbers tried come from the process id: Xvfb's own search from
    :0, run by many tests at once, can hand two servers the same display."""
    first = 100 + os.getpid() % 800
    for display in range(first, first + 64):
        read, write = os.pipe()
        # No reset when the last client leaves: a connection made while the
        # server resets is refused.
        server = subprocess.Popen(["Xvfb", f":{display}", "-displayfd", str(write), "-screen", "0", "1280x900x24",
                                   "-nolisten", "tcp", "-noreset"], pass_fds=[write])
        os.close(write)
        # Xvfb writes the number and its line end in two writes, and a read
        # end closed between them kills the server: read the whole line.
        line = b""
        while not line.endswith(b"\n"):
            part = os.read(read, 16)
            if not part:
                break
            line += part
        os.close(read)
        number = line.decode().strip()
        if number:
            children.append(server)
            os.environ["DISPLAY"] = ":" + number
            os.environ["NO_AT_BRIDGE"] = "1"
            return
        server.wait()  # that display is taken
    raise AssertionError("no free display for Xvfb")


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
        return service_call(self.address, f"/__control/{route}", body)

    def get(self, path, token):
        return service_call(self.address, path, token=token)

    def store_session(self):
        """The session the program finds at start, as a signed-in run leaves it."""
        data = os.path.join(os.environ["XDG_DATA_HOME"], "com.brackenvolts.drive")
        os.makedirs(data, exist_ok=True)
        with open(os.open(os.path.join(data, "session.json"), os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write(json.dumps({"server": self.address, "refreshToken": self.seed["refresh token"],
                                "userId": self.seed["account"], "deviceId": self.seed["device"]},
                               separators=(",", ":")))


class stage:
    """The display and the contract service with the program's stored
    session, for one run; `children` also takes the run's own helper
    processes. Leaving it ends them all, last started first."""

    def __init__(self, fake, api, *flags):
        self.fake, self.api, self.flags = fake, api, flags
        self.children = []

    def __enter__(self):
        try:
            start_display(self.children)
            self.service = Service(self.fake, self.api, *self.flags)
            self.children.append(self.service.process)
            self.service.store_session()
            os.environ["DRIVE_API_URL"] = self.service.address
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for child in reversed(self.children):
            child.terminate()
            child.wait()
        return False
