// What reads wrong in the language on show, measured in the browser: a
// landmark whose name is English only in Arabic (a screen reader reads it
// out as it stands), an empty text box that does not run in the page's
// direction (its hint and caret start on the far side from its label), and
// a name whose text starts on the far side of the box it fills.
// `readingFaults(page)` lists the faults, [] when there are none.
import type { Page } from "@playwright/test";

export async function readingFaults(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const faults: string[] = [];
    const pageDir = document.documentElement.dir || "ltr";
    const arabic = document.documentElement.lang === "ar";
    const shown = (el: Element) => el.checkVisibility({ opacityProperty: true, visibilityProperty: true });
    if (arabic) {
      const landmarks = "nav[aria-label], aside[aria-label], section[aria-label], header[aria-label], form[aria-label], [role=region][aria-label], [role=navigation][aria-label], [role=search][aria-label]";
      for (const el of document.querySelectorAll(landmarks)) {
        const label = el.getAttribute("aria-label") ?? "";
        if (/[A-Za-z]/.test(label) && !/[\u0600-\u06ff]/.test(label)) faults.push(`${el.tagName.toLowerCase()} is named in English: "${label}"`);
      }
    }
    // Date and time boxes are widgets of fields the browser lays out itself.
    const boxes = "input:not([type=checkbox], [type=radio], [type=range], [type=file], [type=hidden], [type=color], [type=date], [type=datetime-local], [type=time], [type=month], [type=week]), textarea";
    for (const el of document.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>(boxes)) {
      if (el.value !== "" || !shown(el)) continue;
      const dir = getComputedStyle(el).direction;
      if (dir !== pageDir) faults.push(`empty ${el.tagName.toLowerCase()}.${el.className.trim().split(/\s+/).join(".")} "${el.labels?.[0]?.textContent ?? el.getAttribute("aria-label") ?? el.placeholder}" runs ${dir} on a ${pageDir} page`);
    }
    // A name is its own direction's island (a bdi); stretched across its
    // row, its text must still start where the row's text starts.
    for (const el of document.querySelectorAll("bdi")) {
      const around = el.parentElement;
      if (!around || !shown(el) || getComputedStyle(el).textAlign === "center") continue;
      const range = document.createRange();
      range.selectNodeContents(el);
      const text = range.getBoundingClientRect();
      const box = el.getBoundingClientRect();
      if (box.width - text.width < 4) continue;
      const startsRight = getComputedStyle(around).direction === "rtl";
      if (startsRight ? text.right < box.right - 2 : text.left > box.left + 2) faults.push(`name "${el.textContent?.slice(0, 30)}" starts on the far side of its box`);
    }
    return faults;
  });
}
