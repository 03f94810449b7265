// The document's visibility, faked for a test: WebKit reports "hidden" while
// the window is closed to the tray. `forgetShown` puts the real one back.
import { act } from "@testing-library/react";

export function setShown(shown: boolean) {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (shown ? "visible" : "hidden") });
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
}

export function forgetShown() {
  delete (document as { visibilityState?: string }).visibilityState;
}

export const settle = () => act(() => new Promise((r) => setImmediate(r)));
