import { afterEach, describe, expect, it } from "vitest";
import { navigationRoute, watchDeepLinks, watchDroppedFiles, watchNavigation } from "../../src/bridge/watchers";
import { href, type Route } from "../../src/routes/routes";
import { installShell, removeShell, type FakeShell } from "../fake-shell";

afterEach(removeShell);

const settle = () => new Promise((r) => setTimeout(r, 0));
const link = (checkoutId: string, canceled = false) => ({ kind: "billing", organizationId: "org-1", checkoutId, canceled });

describe("the deep-link watcher", () => {
  it("drains at start and on each event; the last link of a drain wins", async () => {
    const shell = installShell();
    shell.script("deep_link_take", { resolve: [] });
    const shown: Route[] = [];
    const stop = watchDeepLinks((r) => shown.push(r));
    await settle();
    expect(shown).toEqual([]);
    shell.script("deep_link_take", { resolve: [link("c1"), link("c2"), link("c3", true)] });
    shell.emit("deep-link://received", null);
    await settle();
    expect(shown).toEqual([{ name: "billing", organization: "org-1", checkout: "c3", canceled: true }]);
    expect(href(shown[0]!)).toBe("#/billing?checkout=c3&organization=org-1&canceled=1");
    stop();
    shell.script("deep_link_take", { resolve: [link("late")] });
    shell.emit("deep-link://received", null);
    await settle();
    expect(shown).toHaveLength(1);
  });

  it("a link that is not canceled carries no canceled member", async () => {
    const shell = installShell();
    shell.script("deep_link_take", { resolve: [link("c9")] });
    const shown: Route[] = [];
    watchDeepLinks((r) => shown.push(r));
    await settle();
    expect(shown).toEqual([{ name: "billing", organization: "org-1", checkout: "c9" }]);
    expect(shell.commands()).toContain("deep_link_take");
  });
});

// The shell delivers an event only once it has answered the listen call;
// an item queued in between must still be read by the start's drain.
describe("a queue watcher drains once its listen call is answered", () => {
  const watchers = [
    {
      event: "app://dropped",
      start: (seen: unknown[]) => watchDroppedFiles(async (files) => seen.push(...files.map((f) => f.name))),
      queue: (shell: FakeShell) => shell.drop([{ name: "late.txt", content: "x" }]),
      expected: ["late.txt"],
    },
    {
      event: "deep-link://received",
      start: (seen: unknown[]) => watchDeepLinks((r) => seen.push(r)),
      queue: (shell: FakeShell) => {
        shell.script("deep_link_take", { resolve: [link("c4")] });
        shell.emit("deep-link://received", null);
      },
      expected: [{ name: "billing", organization: "org-1", checkout: "c4" }],
    },
  ];
  it.each(watchers)("$event", async ({ event, start, queue, expected }) => {
    const shell = installShell({ heldListens: [event] });
    const seen: unknown[] = [];
    start(seen);
    await settle();
    queue(shell);
    expect(shell.listening(event)).toBe(0);
    shell.releaseListens();
    await settle();
    expect(seen).toEqual(expected);
    expect(shell.commands().filter((c) => c === "drops_take" || c === "deep_link_take")).toHaveLength(1);
  });
});

describe("navigation requests", () => {
  it.each([
    [{ route: "conflicts" }, { name: "conflicts" }],
    [{ route: "chooseSync" }, { name: "chooseSync" }],
    [{ route: "sync" }, { name: "sync" }],
    [{ route: "about" }, { name: "settings" }],
    [{ route: "files", drive: "d", nodeId: "n", select: "s", share: "" }, { name: "files", drive: "d", nodeId: "n", select: "s" }],
    [{ route: "files" }, { name: "files" }],
  ])("%j → %j", (payload, route) => {
    expect(navigationRoute(payload)?.route).toEqual(route);
  });

  it("ignores unknown routes and brings About into view for about", async () => {
    const shell = installShell();
    const routes: Route[] = [];
    let about = 0;
    watchNavigation((r) => routes.push(r), () => (about += 1));
    await settle();
    shell.emit("app://navigate", { route: "nowhere" });
    shell.emit("app://navigate", { route: "about" });
    expect(routes).toEqual([{ name: "settings" }]);
    expect(about).toBe(1);
  });
});
