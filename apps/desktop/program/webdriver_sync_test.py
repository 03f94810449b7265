#!/usr/bin/python3
"""The sync screens in the real program (a build with DRIVE_WEBDRIVER): the
page's commands reach the real sync manager and runners, which sync with
the contract service.

Under the desktop test launcher: Xvfb, the contract service on the API port
with control routes and a stored session, a StatusNotifierWatcher stand-in
on the private bus (the tray's host), and WebKitWebDriver driving the
program's window with the embedded page.

    webdriver_sync_test.py PROGRAM FAKE_SERVICE API FAKE_NATIVE
"""
import json
import os
import subprocess
import sys
import threading

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from webdriver_rig import (call, check, program_options, session, stage, switch_language,  # noqa: E402
                           wait_for_frame, wait_for_page, wait_until)

WATCHER_XML = """<node><interface name='org.kde.StatusNotifierWatcher'>
  <method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>
  <method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>
  <property name='RegisteredStatusNotifierItems' type='as' access='read'/>
  <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>
  <property name='ProtocolVersion' type='i' access='read'/>
  <signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>
</interface></node>"""


class Watcher:
    """The desktop's tray host as the indicator sees it: records the item
    that registers, and reads its menu over com.canonical.dbusmenu."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.item = None
        self.lock = threading.Lock()
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.bus.register_object("/StatusNotifierWatcher", info, self.method, self.property, None)
        Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                                       None, None)
        self.loop = GLib.MainLoop()
        threading.Thread(target=self.loop.run, daemon=True).start()

    def method(self, bus, sender, path, interface, name, params, invocation):
        if name == "RegisterStatusNotifierItem":
            with self.lock:
                self.item = (sender, params.unpack()[0])
        invocation.return_value(None)

    def property(self, bus, sender, path, interface, name):
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        with self.lock:
            return GLib.Variant("as", [self.item[1]] if self.item else [])

    def menu_labels(self):
        with self.lock:
            item = self.item
        if item is None:
            return None
        sender, path = item
        menu = self.bus.call_sync(sender, path, "org.freedesktop.DBus.Properties", "Get",
                                  GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                                  GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        layout = self.bus.call_sync(sender, menu, "com.canonical.dbusmenu", "GetLayout",
                                    GLib.Variant("(iias)", (0, -1, ["label"])), None, Gio.DBusCallFlags.NONE,
                                    10000, None).unpack()[1]
        labels = []

        def walk(node):
            _, props, children = node
            if "label" in props:
                labels.append(props["label"])
            for child in children:
                walk(child)
        walk(layout)
        return labels


def fake_answers(fake_native, config, calls):
    """What the fake shell's native model answers to the same calls."""
    script = """
      const fs = require('fs'); const vm = require('vm');
      const [file, input] = process.argv.slice(1);
      vm.runInThisContext(fs.readFileSync(file, 'utf8'));
      const {config, calls} = JSON.parse(input);
      const model = globalThis.__createNativeModel(config, () => {});
      process.stdout.write(JSON.stringify(calls.map(([name, args]) => model.commands[name](args))));"""
    out = subprocess.run(["node", "-e", script, fake_native, json.dumps({"config": config, "calls": calls})],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def shape_differences(real, fake, where="answer"):
    """Where the two answers differ in kind or members; null matches anything."""
    if real is None or fake is None:
        return []
    if isinstance(real, dict) and isinstance(fake, dict):
        out = [f"{where}: members {sorted(set(real) ^ set(fake))}"] if set(real) != set(fake) else []
        for key in set(real) & set(fake):
            out += shape_differences(real[key], fake[key], f"{where}.{key}")
        return out
    if isinstance(real, list) and isinstance(fake, list):
        return shape_differences(real[0], fake[0], f"{where}[0]") if real and fake else []
    kinds = (bool, (int, float), str, list, dict)
    same = any(isinstance(real, k) and isinstance(fake, k) for k in kinds) and \
        isinstance(real, bool) == isinstance(fake, bool)
    return [] if same else [f"{where}: {type(real).__name__} against {type(fake).__name__}"]


def listen_status(driver):
    """Counts "sync://status" events in the page, from now on."""
    driver.execute_async_script("""
      const done = arguments[arguments.length - 1];
      window.__statusEvents = 0;
      const bridge = window.__ULO_BRIDGE__;
      const handler = bridge.registerHandler(() => { window.__statusEvents += 1; });
      bridge.invoke('plugin:event|listen', {event: 'sync://status', target: {kind: 'Any'}, handler}).then(done);""")


def drive_of(driver, namespace):
    drives = call(driver, "sync_drives")[1]["drives"]
    return next(d for d in drives if d["namespaceId"] == namespace)


def children(service, token, namespace, root):
    return service.get(f"/v1/namespaces/{namespace}/nodes/{root}/children", token)


def run_checks(driver, service, watcher, fake_native):
    wait_for_page(driver)
    check("signed in", wait_for_frame(driver, "AL"), True)
    personal = service.seed["personal drive"]
    state, status = call(driver, "sync_status")
    check("sync_status answers", (state, "state" in status), ("ok", True))

    # The bridge and the fake shell answer this screen's reads alike.
    reads = [["sync_status", {}], ["sync_drives", {}], ["sync_bandwidth", {}], ["sync_overlays", {}],
             ["sync_streaming", {}], ["sync_exclusions", {"namespaceId": personal}], ["sync_free_space", {}]]
    real = [call(driver, name, args) for name, args in reads]
    check("every read answers", [r[0] for r in real], ["ok"] * len(reads))
    drives = [{k: d[k] for k in ("namespaceId", "organizationId", "organizationName", "kind", "driveName", "enabled")}
              for d in real[1][1]["drives"]]
    fake = fake_answers(fake_native, {"native": {"drives": drives}}, reads)
    differences = [d for (name, _), r, f in zip(reads, real, fake) for d in shape_differences(r[1], f, name)]
    check("the fake shell's answers have the real shapes", differences, [])

    # The personal drive syncs; a second device's file arrives, announced.
    check("turn the drive on", call(driver, "sync_set_drive", {"namespaceId": personal, "enabled": True}), ["ok", None])
    call(driver, "sync_finish_setup")
    folder = wait_until("the drive's folder", lambda: os.path.isdir(drive_of(driver, personal)["folder"])
                        and drive_of(driver, personal)["folder"])
    listen_status(driver)
    service.control("files", {"namespaceId": personal, "deviceId": service.seed["device"], "name": "from-phone.txt",
                              "content": "hello"})
    arrived = os.path.join(folder, "from-phone.txt")
    wait_until("the second device's file on disk", lambda: os.path.exists(arrived) and open(arrived).read() == "hello")
    wait_until("a sync://status event", lambda: driver.execute_script("return window.__statusEvents") > 0)

    # A folder made here is uploaded; excluding it takes it off the disk.
    token = call(driver, "session_token")[1]
    token = token.get("accessToken", token) if isinstance(token, dict) else token
    root = personal  # a drive's root folder has the drive's id
    local = os.path.join(folder, "Holiday")
    os.makedirs(local)
    with open(os.path.join(local, "photo.txt"), "w") as f:
        f.write("sunny")
    uploaded = wait_until("the folder uploaded", lambda: next(
        (n["id"] for n in children(service, token, personal, root).get("items", []) if n.get("name") == "Holiday"),
        None))
    wait_until("the folder's file uploaded", lambda: any(
        n.get("name") == "photo.txt" for n in children(service, token, personal, uploaded).get("items", [])))
    check("exclude it", call(driver, "sync_set_exclusions", {"namespaceId": personal, "exclusions": [uploaded]}),
          ["ok", [uploaded]])
    wait_until("the excluded folder leaves the disk", lambda: not os.path.exists(local))
    check("the exclusion reads back", [e["id"] for e in call(driver, "sync_exclusions",
                                                             {"namespaceId": personal})[1]], [uploaded])

    # Off with keep leaves the folder; on again syncs it again.
    check("turn the drive off, keeping it",
          call(driver, "sync_set_drive", {"namespaceId": personal, "enabled": False, "keep": True}), ["ok", None])
    wait_until("the drive is off", lambda: not drive_of(driver, personal)["enabled"])
    check("the kept folder stays", os.path.exists(arrived), True)
    service.control("files", {"namespaceId": personal, "deviceId": service.seed["device"], "name": "while-off.txt",
                              "content": "later"})
    check("turn it on again", call(driver, "sync_set_drive", {"namespaceId": personal, "enabled": True}), ["ok", None])
    wait_until("the drive syncs again", lambda: os.path.exists(os.path.join(folder, "while-off.txt")))

    # The bandwidth form writes what the sync manager reads back and keeps.
    driver.execute_script("location.hash = '#/sync'")
    field = wait_until("the upload field", lambda: driver.execute_script(
        # The input named "upload" is the form's hidden copy; the upload field is the first typed into.
        "return document.querySelector('[data-testid=bandwidth-form] input.kit-number-input')"))
    field.clear()
    field.send_keys("250")
    driver.find_element("css selector", "[data-testid=bandwidth-form] button[type=submit]").click()
    wait_until("the limit saved", lambda: call(driver, "sync_bandwidth")[1].get("upload") == 250000)
    config = next(os.path.join(d, "sync.json") for d, _, files in os.walk(os.environ["DESKTOP_TEST_ROOT"])
                  if "sync.json" in files)
    wait_until("sync.json keeps the limit", lambda: "250000" in json.dumps(json.load(open(config))))

    tray_checks(driver, watcher)


def tray_checks(driver, watcher):
    """The tray's menu shows the page's texts in the chosen language (the
    page starts in Arabic)."""
    arabic = {"فتح Ulo Drive", "إنهاء Ulo Drive"}
    wait_until("the tray menu in Arabic", lambda: arabic <= set(watcher.menu_labels() or []))
    switch_language(driver, "en")
    wait_until("the tray menu in English", lambda: {"Open Ulo Drive", "Quit Ulo Drive"} <= set(watcher.menu_labels()))


def main():
    program, fake, api, fake_native = sys.argv[1:5]
    with stage(fake, api) as run:
        watcher = Watcher()
        with session(program_options(program), os.environ["DESKTOP_TEST_ROOT"]) as driver:
            run_checks(driver, run.service, watcher, fake_native)
    print("webdriver sync: the page's sync commands, the sync manager, the disk and the tray agree")

if __name__ == "__main__":
    main()
