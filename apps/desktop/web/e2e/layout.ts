// Layout faults a user sees, measured in the browser: a control or an
// overlay that reaches past the window (or past an ancestor that clips it
// without scrolling), text boxes that overlap one another, and lines of
// text that a box cuts across. Usable on
// any screen: `layoutFaults(page)` lists the faults, [] when there are none.
import type { Page } from "@playwright/test";

export interface LayoutOptions {
  // Only what lies inside these elements is measured (default: the body).
  within?: string;
}

export async function layoutFaults(page: Page, options: LayoutOptions = {}): Promise<string[]> {
  return page.evaluate(({ within }) => {
    const kControls =
      "button, a[href], input, select, textarea, [role=button], [role=link], [role=menuitem], [role=menuitemradio], [role=option], [role=tab], [role=switch], [role=checkbox], label";
    const kOverlays = "[role=dialog], [role=alertdialog], [role=menu], [role=listbox], [role=tooltip], [data-trigger], .kit-popover, .kit-toast";
    const roots = [...document.querySelectorAll<HTMLElement>(within ?? "body")];
    const faults: string[] = [];
    const vw = document.documentElement.clientWidth;
    const vh = document.documentElement.clientHeight;
    const slack = 0.5;
    const name = (el: Element) => {
      const text = (el.getAttribute("aria-label") ?? el.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 40);
      return `${el.tagName.toLowerCase()}${el.className && typeof el.className === "string" ? `.${el.className.trim().split(/\s+/).join(".")}` : ""} "${text}"`;
    };
    // Shown to the eye: not hidden, not transparent, and not the visually
    // hidden twin (clipped to nothing) that stands for assistive technology.
    const clippedAway = (el: Element) => {
      for (let a: Element | null = el; a; a = a.parentElement) {
        const s = getComputedStyle(a);
        if ((s.clip && s.clip !== "auto") || (s.clipPath && s.clipPath !== "none")) return true;
      }
      return false;
    };
    const shown = (el: Element) => el.checkVisibility({ opacityProperty: true, visibilityProperty: true }) && !clippedAway(el);
    const inside = (el: Element) => roots.some((r) => r.contains(el));

    if (document.scrollingElement && document.scrollingElement.scrollWidth > vw + slack) faults.push(`the document scrolls sideways (${document.scrollingElement.scrollWidth} > ${vw})`);

    // A control may lie beyond an edge only where an ancestor scrolls on
    // that axis: the user can bring it into view (a long list or a tall
    // dialog inside an overlay too, as the overlay itself must fit).
    const clipped = (el: Element) => {
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) return null;
      let scrollX = false;
      let scrollY = false;
      for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.position === "fixed") break;
        const box = a.getBoundingClientRect();
        for (const [axis, over] of [["x", s.overflowX], ["y", s.overflowY]] as const) {
          if (over === "visible") continue;
          const scrolls = over === "auto" || over === "scroll";
          if (axis === "x") scrollX ||= scrolls;
          else scrollY ||= scrolls;
          if (scrolls) continue;
          const out = axis === "x" ? r.left < box.left - slack || r.right > box.right + slack : r.top < box.top - slack || r.bottom > box.bottom + slack;
          if (out && !(axis === "x" ? scrollX : scrollY)) return `cut by ${name(a)}`;
        }
      }
      if (!scrollX && (r.left < -slack || r.right > vw + slack)) return `past the window's side (${Math.round(r.left)}..${Math.round(r.right)} of ${vw})`;
      if (!scrollY && (r.top < -slack || r.bottom > vh + slack)) return `past the window's top or foot (${Math.round(r.top)}..${Math.round(r.bottom)} of ${vh})`;
      return null;
    };
    for (const el of document.querySelectorAll(kControls)) {
      if (!inside(el) || !shown(el)) continue;
      const why = clipped(el);
      if (why) faults.push(`${name(el)}: ${why}`);
    }
    for (const el of document.querySelectorAll(kOverlays)) {
      if (!inside(el) || !shown(el)) continue;
      const r = el.getBoundingClientRect();
      if (r.left < -slack || r.top < -slack || r.right > vw + slack || r.bottom > vh + slack)
        faults.push(`overlay ${name(el)} reaches past the window (${[r.left, r.top, r.right, r.bottom].map(Math.round).join(",")} of ${vw}x${vh})`);
    }

    // What of an element its clipping ancestors leave in view: text cut off
    // by an ellipsis reaches no further than its box.
    const visibleBox = (el: Element) => {
      let [left, top, right, bottom] = [-Infinity, -Infinity, Infinity, Infinity];
      for (let a: Element | null = el; a && a !== document.documentElement; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.overflowX === "visible" && s.overflowY === "visible") continue;
        const b = a.getBoundingClientRect();
        if (s.overflowX !== "visible") [left, right] = [Math.max(left, b.left), Math.min(right, b.right)];
        if (s.overflowY !== "visible") [top, bottom] = [Math.max(top, b.top), Math.min(bottom, b.bottom)];
        if (s.position === "fixed") break;
      }
      return { left, top, right, bottom };
    };

    // The nearest ancestor that clips a line across its lines (hidden or
    // clipped overflow on the block axis, not one that scrolls), unless the
    // cut is a line clamp, which ends in an ellipsis on purpose.
    const blockClipper = (el: Element) => {
      for (let a: Element | null = el; a && a !== document.documentElement; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.webkitLineClamp && s.webkitLineClamp !== "none") return null;
        if (s.overflowY === "hidden" || s.overflowY === "clip") return a;
        if (s.overflowY === "auto" || s.overflowY === "scroll" || s.position === "fixed") return null;
      }
      return null;
    };

    // Text boxes: one rect per line of each visible text node, grouped by
    // the layer they are drawn in (an overlay covers the page on purpose).
    const boxes: Array<{ r: DOMRect; layer: Element | null; node: Text }> = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const node = n as Text;
      const el = node.parentElement;
      if (!el || !node.data.trim() || !inside(el) || !shown(el)) continue;
      if (el.closest("script, style, [aria-hidden=true]")) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const layer = el.closest(kOverlays);
      const clip = visibleBox(el);
      // SVG text is placed by coordinates, not in lines, and its box is the
      // font's full height: only text in lines is checked for cuts.
      const clipper = el.closest("svg") ? null : blockClipper(el);
      let cut = false;
      for (const line of range.getClientRects()) {
        // A line its box cuts across (half a line, or a whole line hidden
        // inside a box that shows others) is text the user cannot read.
        if (clipper && line.height > 1) {
          const b = clipper.getBoundingClientRect();
          const seen = Math.min(line.bottom, b.bottom) - Math.max(line.top, b.top);
          if (!cut && b.height > 1 && seen < line.height - 2) {
            cut = true;
            faults.push(`text "${node.data.trim().slice(0, 30)}" is cut off by ${name(clipper)}`);
          }
        }
        const r = new DOMRect(Math.max(line.left, clip.left), Math.max(line.top, clip.top), 0, 0);
        r.width = Math.min(line.right, clip.right) - r.left;
        r.height = Math.min(line.bottom, clip.bottom) - r.top;
        if (r.width > 1 && r.height > 1) boxes.push({ r, layer, node });
      }
    }
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        const a = boxes[i]!;
        const b = boxes[j]!;
        if (a.layer !== b.layer || a.node === b.node) continue;
        const w = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
        const h = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
        // Line boxes of neighbouring lines touch through the font's ascent
        // and descent; a third of a line's height is an overlap one reads.
        if (w > 2 && h > Math.min(a.r.height, b.r.height) / 3)
          faults.push(`text "${a.node.data.trim().slice(0, 30)}" overlaps "${b.node.data.trim().slice(0, 30)}"`);
      }
    }
    return faults;
  }, { within: options.within ?? null });
}

// Whether the document itself scrolls (it should not: the frame's content
// area does).
export async function documentScrolls(page: Page): Promise<{ width: number; height: number; vw: number; vh: number }> {
  return page.evaluate(() => {
    const s = document.scrollingElement!;
    return { width: s.scrollWidth, height: s.scrollHeight, vw: s.clientWidth, vh: s.clientHeight };
  });
}
