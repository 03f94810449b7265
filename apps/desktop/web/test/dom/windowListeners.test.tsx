// What the page hears from outside React (key presses, the desktop's theme)
// is heard from the moment the element that listens is in the document. A
// browser test presses a key as soon as it sees the element, which can be
// before React runs the passive effects of that commit.
import { waitFor } from "@testing-library/react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useWindowEvent } from "../../src/ui/hooks";
import { ThemeProvider } from "../../src/state/preferences";

// Rendered outside act, as the page renders: act would run every effect
// before the test could look.
const actFlag = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
let root: Root | null = null;
let container: HTMLElement;

beforeEach(() => {
  actFlag.IS_REACT_ACT_ENVIRONMENT = false;
  container = document.body.appendChild(document.createElement("div"));
});

afterEach(async () => {
  root?.unmount();
  root = null;
  container.remove();
  localStorage.clear();
  actFlag.IS_REACT_ACT_ENVIRONMENT = true;
});

// Renders `ui` and runs `then` at the first change of the document it makes,
// after the commit and before any later task.
function renderThen(ui: React.ReactNode, then: () => void): Promise<void> {
  return new Promise((resolve) => {
    const seen = new MutationObserver(() => {
      seen.disconnect();
      then();
      resolve();
    });
    seen.observe(container, { childList: true, subtree: true });
    root = createRoot(container);
    root.render(ui);
  });
}

function Keys({ heard }: { heard: string[] }) {
  useWindowEvent("keydown", (e) => heard.push(e.key));
  return <p>listening</p>;
}

// A desktop preference the test flips: happy-dom's own never changes.
function desktopPreference(dark: boolean) {
  const query = Object.assign(new EventTarget(), { matches: dark, media: "(prefers-color-scheme: dark)" });
  const saved = window.matchMedia;
  window.matchMedia = (() => query) as unknown as typeof window.matchMedia;
  return {
    flip(to: boolean) {
      query.matches = to;
      query.dispatchEvent(new Event("change"));
    },
    restore: () => void (window.matchMedia = saved),
  };
}

describe("listeners outside React", () => {
  it("hear a key pressed as soon as their element is shown", async () => {
    const heard: string[] = [];
    await renderThen(<Keys heard={heard} />, () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true })));
    expect(container.textContent).toBe("listening");
    expect(heard).toEqual(["k"]);
  });

  it("follow a desktop theme change made between the first render and the subscription", async () => {
    localStorage.setItem("drive.theme", "system");
    const desktop = desktopPreference(true);
    try {
      await renderThen(
        <ThemeProvider>
          <p>themed</p>
        </ThemeProvider>,
        () => desktop.flip(false),
      );
      await waitFor(() => expect(document.documentElement.style.colorScheme).toBe("light"));
      expect(document.documentElement.classList.contains("dark")).toBe(false);
    } finally {
      desktop.restore();
    }
  });
});
