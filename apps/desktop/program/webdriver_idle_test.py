#!/usr/bin/python3
"""The shown window at rest in the real program (a build with DRIVE_WEBDRIVER):
signed in, its drive up to date, the window shown on the home screen and
on the sync screen. Once the page's start has settled, over rounds of the
status views' polls the window draws nothing (counted by the X server's
DAMAGE events on the window), the page receives no native event, nothing
in the document changes and nothing animates: the polls and their answers
are all that moves. The window is a number of polls, never a fixed time.

    webdriver_idle_test.py PROGRAM FAKE_SERVICE API
"""
import os
import sys

from webdriver_rig import (Damage, call, check, park_pointer, program_options, session, stage, wait_for_frame,
                           wait_for_page, wait_until)

EVENTS = ["sync://status", "update://status", "session://signed-out", "app://dropped", "deep-link://received",
          "app://navigate", "native-error", "native-warning"]

# Counters in the page: status polls (the bridge's calls go out through the
# page's fetch), native events heard, and document changes.
WATCH = """
  const [events, done] = arguments;
  if (window.__rest) return done(true);
  const rest = window.__rest = {polls: 0, events: [], changes: []};
  const send = window.fetch;
  window.fetch = function (url, ...more) {
    if (String(url) === 'ipc://localhost/sync_status') rest.polls += 1;
    return send.call(this, url, ...more);
  };
  new MutationObserver((records) => {
    for (const r of records) rest.changes.push(`${r.type} ${r.attributeName || ''} <${r.target.nodeName}>`);
  }).observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
  Promise.all(events.map((e) => window.__ULO_BRIDGE__.listen(e, () => rest.events.push(e)))).then(() => done(true));
"""


def snapshot(driver, damage):
    page = driver.execute_script("""
      const r = window.__rest;
      return {polls: r.polls, events: r.events.length, changes: r.changes.length,
              running: document.getAnimations().filter((a) => a.playState === 'running').length};""")
    page["drawn"] = damage.count()
    return page


def over_polls(driver, damage, polls):
    """What moved while the views polled `polls` more times, and what changed."""
    before = snapshot(driver, damage)
    wait_until(f"{polls} more status polls",
               lambda: driver.execute_script("return window.__rest.polls") >= before["polls"] + polls)
    after = snapshot(driver, damage)
    moved = {k: after[k] - before[k] for k in ("drawn", "events", "changes")}
    moved["running"] = after["running"]
    detail = driver.execute_script("return {events: window.__rest.events.slice(arguments[0]),"
                                   " changes: window.__rest.changes.slice(arguments[1])}",
                                   before["events"], before["changes"])
    return moved, detail


STILL = {"drawn": 0, "events": 0, "changes": 0, "running": 0}


def at_rest(driver, damage, where):
    """Waits until two whole rounds of polls (three views each) move nothing,
    then checks that two more rounds move nothing either. A screen that has
    just been shown still draws for a few seconds (its rows, the overlay
    scroll bar fading out) without changing its document."""
    last = []

    def settled():
        moved, detail = over_polls(driver, damage, 6)
        last[:] = [moved, detail]
        return moved == STILL
    try:
        wait_until(f"{where}: two rounds of polls with nothing drawn", settled)
    except AssertionError:
        raise AssertionError(f"{where}: never at rest; the last round moved {last[0]}: {last[1]}")
    moved, detail = over_polls(driver, damage, 6)
    check(f"{where}: two rounds of polls draw, hear and change nothing ({detail})", moved, STILL)


def main():
    program, fake, api = sys.argv[1:4]
    with stage(fake, api) as run:
        with session(program_options(program), os.environ["DESKTOP_TEST_ROOT"]) as driver:
            wait_for_page(driver)
            check("signed in", wait_for_frame(driver, "AL"), True)
            personal = run.service.seed["personal drive"]
            check("turn the drive on", call(driver, "sync_set_drive", {"namespaceId": personal, "enabled": True}),
                  ["ok", None])
            check("setup finished", call(driver, "sync_finish_setup"), ["ok", None])
            wait_until("the drive up to date", lambda: any(
                d["namespaceId"] == personal and d["state"] == "up_to_date"
                for d in call(driver, "sync_status")[1]["namespaces"]))
            park_pointer()
            damage = Damage("Ulo Drive")
            try:
                for where, route, shown in (("home", "#/", "[data-testid=frame] .content"),
                                            ("the sync screen", "#/sync", "[data-testid=sync-drive]")):
                    driver.execute_script("location.hash = arguments[0]", route)
                    wait_until(f"{where} shown", lambda: driver.execute_script(
                        "return Boolean(document.querySelector(arguments[0]))", shown))
                    driver.execute_async_script(WATCH, EVENTS)
                    at_rest(driver, damage, where)
            finally:
                damage.close()
    print("webdriver idle: the shown window at rest draws nothing between the status polls")


if __name__ == "__main__":
    main()
