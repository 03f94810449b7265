#!/usr/bin/python3
"""The window at rest in the real program (a build with DRIVE_WEBDRIVER):
signed in, its drive up to date, the window shown on the home screen and
on the sync screen. Once the page's start has settled, over rounds of the
status views' polls the window draws nothing (counted by the X server's
DAMAGE events on the window), the page receives no native event, nothing
in the document changes and nothing animates: the polls and their answers
are all that moves. The window is a number of polls, never a fixed time.
Every box of the sync screen that scrolls has a scroll bar the page draws,
which stays still where WebKit's own would fade in and out.
Then closed to the tray: status events still arrive, but the page neither
parses nor renders them; shown again, it parses the latest once.

    webdriver_idle_test.py PROGRAM FAKE_SERVICE API
"""
import os
import subprocess
import sys

from webdriver_rig import (Damage, ask_to_close, call, check, park_pointer, program_options, session, stage,
                           wait_for_frame, wait_for_page, wait_until)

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


# Every box of the screen that scrolls, with the breadth its scroll bar takes.
# WebKit's own overlay bars take none, and fade in and out for seconds (some
# 150 frames) each time a box starts to scroll or its content grows; the
# page's own bars take their breadth and stay still.
SCROLL_BARS = """
  return [...document.querySelectorAll('*')].filter((e) => {
    const style = getComputedStyle(e);
    return /auto|scroll/.test(style.overflowY) && e.scrollHeight > e.clientHeight;
  }).map((e) => {
    const style = getComputedStyle(e);
    return [e.className, e.offsetWidth - e.clientWidth - parseFloat(style.borderLeftWidth) - parseFloat(style.borderRightWidth)];
  });"""


def own_scroll_bars(driver, where):
    bars = driver.execute_script(SCROLL_BARS)
    check(f"{where}: the content scrolls", any("content" in name.split() for name, _ in bars), True)
    check(f"{where}: every box that scrolls has a bar the page draws ({bars})", all(breadth > 0 for _, breadth in bars),
          True)


# Counters for the hidden page: status events delivered (to a listener of
# our own that never reads the payload), status payloads parsed (the shell's
# bridge parses with the global JSON.parse), and document changes.
HIDDEN_WATCH = """
  const done = arguments[0];
  const h = window.__hidden = {events: 0, parsed: 0, changes: 0};
  const parse = JSON.parse;
  JSON.parse = function (text, ...more) {
    if (typeof text === 'string' && text.includes('"namespaces"')) h.parsed += 1;
    return parse.call(this, text, ...more);
  };
  new MutationObserver((records) => { h.changes += records.length; })
    .observe(document, {subtree: true, childList: true, attributes: true, characterData: true});
  window.__ULO_BRIDGE__.listen('sync://status', () => { h.events += 1; }).then(() => done(true));
"""


def hidden(driver):
    return driver.execute_script("return window.__hidden")


def hidden_checks(driver, program):
    visibility = lambda: driver.execute_script("return document.visibilityState")
    check("a close request reached the window", ask_to_close("Ulo Drive"), True)
    wait_until("the page hidden once the window is closed to the tray", lambda: visibility() == "hidden")
    driver.execute_async_script(HIDDEN_WATCH)
    # Each pause and resume sends a status; the last leaves sync paused.
    for command in ("sync_pause", "sync_resume", "sync_pause", "sync_resume", "sync_pause"):
        check(command, call(driver, command), ["ok", None])
    wait_until("five status events delivered to the hidden page", lambda: hidden(driver)["events"] >= 5)
    seen = hidden(driver)
    check("the hidden page parsed no status and changed nothing", {k: seen[k] for k in ("parsed", "changes")},
          {"parsed": 0, "changes": 0})
    subprocess.run([program], check=True, timeout=90)
    wait_until("the page visible once a second launch shows the window", lambda: visibility() == "visible")
    wait_until("the indicator shows sync paused", lambda: driver.execute_script(
        "return Boolean(document.querySelector('[data-testid=sync-indicator].warning'))"))
    check("shown, the page parsed the latest status once", hidden(driver)["parsed"], 1)
    check("sync_resume", call(driver, "sync_resume"), ["ok", None])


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
                    if route == "#/sync":
                        own_scroll_bars(driver, where)
            finally:
                damage.close()
            hidden_checks(driver, program)
    print("webdriver idle: the shown window at rest draws nothing between the status polls; hidden, the page"
          " leaves status events unread until shown")


if __name__ == "__main__":
    main()
