#!/usr/bin/python3
"""The frame in the real program's window (a build with DRIVE_WEBDRIVER):

- At the window's default size the document does not scroll; only the
  content area does, however long the screen.
- The account menu opens from its button and a choice closes it.
- The bell's panel opens from the bell and Escape closes it.
- A file edited on both sides while sync is paused becomes an open conflict
  that the conflicts screen shows.
- Closing the window to the tray makes the page's document hidden, and a
  second launch, which shows the window again, makes it visible.

    webdriver_frame_test.py PROGRAM FAKE_SERVICE API
"""
import os
import subprocess
import sys

from selenium.webdriver.common.keys import Keys

from webdriver_rig import (ask_to_close, call, check, program_options, session, stage, switch_language,
                           wait_for_frame, wait_for_page, wait_until)

DEFAULT_SIZE = [1200, 800]

def shown(driver, selector):
    return driver.execute_script(
        "const e = document.querySelector(arguments[0]); return Boolean(e && e.checkVisibility());", selector)


def scrolls(driver):
    """How far the document and the content area can scroll, each as [x, y]."""
    return driver.execute_script("""
      const d = document.scrollingElement, c = document.querySelector('.content');
      return {document: [d.scrollWidth - d.clientWidth, d.scrollHeight - d.clientHeight],
              content: [c.scrollWidth - c.clientWidth, c.scrollHeight - c.clientHeight]};""")


def fit_checks(driver):
    check("the window's default inner size",
          driver.execute_script("return [window.innerWidth, window.innerHeight]"), DEFAULT_SIZE)
    check("the document does not scroll", scrolls(driver)["document"], [0, 0])
    driver.execute_script("""
      const tall = Object.assign(document.createElement('div'), {id: 'tall'});
      tall.style.blockSize = '4000px';
      document.querySelector('.content').append(tall);""")
    after = scrolls(driver)
    driver.execute_script("document.getElementById('tall').remove()")
    check("a long screen leaves the document still", after["document"], [0, 0])
    check("a long screen scrolls in the content area", after["content"][1] > 0, True)


def menu_checks(driver, failures):
    """The account menu and the bell: each opens from its button and closes
    as a user expects."""
    def expect(label, ok):
        if not ok:
            failures.append(f"{label}: fails")

    driver.find_element("css selector", "[data-testid=account-menu]").click()
    check("the account menu opens", wait_until("the account menu", lambda: shown(driver, "[role=menu]")), True)
    choice = driver.find_element("xpath", "//*[@role='menuitemradio' and normalize-space()='Dark']")
    choice.click()
    wait_until("the dark theme", lambda: driver.execute_script(
        "return document.documentElement.classList.contains('dark')"))
    expect("a choice closes the account menu", not shown(driver, "[role=menu]"))
    # Back to the light theme, and the menu closed either way.
    driver.execute_script("localStorage.setItem('drive.theme', 'light'); location.reload();")
    wait_until("the light theme again", lambda: driver.execute_script(
        "return document.readyState === 'complete' && !document.documentElement.classList.contains('dark')"
        " && Boolean(document.querySelector('[data-testid=bell]'))"))

    bell = driver.find_element("css selector", "[data-testid=bell]")
    bell.click()
    check("the bell's panel opens", wait_until("the bell's panel", lambda: shown(driver, "[data-testid=bell-menu]")),
          True)
    driver.switch_to.active_element.send_keys(Keys.ESCAPE)
    # The key is handled before the next script runs in the page.
    expect("Escape closes the bell's panel", not shown(driver, "[data-testid=bell-menu]"))


def conflict_checks(driver, service):
    personal = service.seed["personal drive"]
    check("turn the drive on", call(driver, "sync_set_drive", {"namespaceId": personal, "enabled": True}),
          ["ok", None])
    call(driver, "sync_finish_setup")

    def folder_of():
        drives = call(driver, "sync_drives")[1]["drives"]
        d = next(d for d in drives if d["namespaceId"] == personal)
        return d["folder"] if d.get("folder") and os.path.isdir(d["folder"]) else None
    folder = wait_until("the drive's folder", folder_of)
    plan = os.path.join(folder, "plan.txt")
    service.control("files", {"namespaceId": personal, "deviceId": service.seed["device"], "name": "plan.txt",
                              "content": "the first plan"})
    wait_until("the file on disk", lambda: os.path.exists(plan) and open(plan).read() == "the first plan")

    check("pause", call(driver, "sync_pause")[0], "ok")
    wait_until("sync paused", lambda: call(driver, "sync_status")[1].get("paused") is True)
    with open(plan, "w") as f:
        f.write("the plan as edited here")
    service.control("files", {"namespaceId": personal, "deviceId": service.seed["device"], "name": "plan.txt",
                              "content": "the plan as edited elsewhere"})
    check("resume", call(driver, "sync_resume")[0], "ok")

    token = call(driver, "session_token")[1]
    token = token.get("accessToken", token) if isinstance(token, dict) else token
    def conflicts():
        return service.get(f"/v1/namespaces/{personal}/conflicts", token).get("items")
    try:
        wait_until("an open conflict on the service", conflicts)
    except AssertionError:
        raise AssertionError(f"no open conflict: the folder holds {sorted(os.listdir(folder))}, "
                             f"sync says {call(driver, 'sync_status')[1]}")
    driver.execute_script("location.hash = '#/conflicts'")
    card = wait_until("the conflict on the conflicts screen", lambda: driver.execute_script(
        "const c = document.querySelector('[data-testid=conflict-card]'); return c && c.textContent"))
    check("the conflict names the file", "plan.txt" in card and "conflicted copy" in card, True)


def visibility_checks(driver, program):
    def state():
        return driver.execute_script("return document.visibilityState")
    check("the shown window's page", state(), "visible")
    check("a close request reached the window", ask_to_close("Ulo Drive"), True)
    wait_until("the page hidden once the window is closed to the tray", lambda: state() == "hidden")
    subprocess.run([program], check=True, timeout=90)
    wait_until("the page visible once a second launch shows the window", lambda: state() == "visible")


def main():
    program, fake, api = sys.argv[1:4]
    with stage(fake, api) as run:
        with session(program_options(program), os.environ["DESKTOP_TEST_ROOT"]) as driver:
            wait_for_page(driver)
            switch_language(driver, "en")
            check("signed in", wait_for_frame(driver, "AL"), True)
            check("setup finished", call(driver, "sync_finish_setup"), ["ok", None])
            fit_checks(driver)
            failures = []
            menu_checks(driver, failures)
            conflict_checks(driver, run.service)
            visibility_checks(driver, program)
    if failures:
        raise AssertionError("; ".join(failures))
    print("webdriver frame: the frame fits, its menus open and close, and a conflict shows")


if __name__ == "__main__":
    main()
