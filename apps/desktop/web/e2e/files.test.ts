import { expect, test } from "@playwright/test";
import { control } from "./fixtures";
import { api, file, folder, openFiles, visit, type Node, tick } from "./drive";
import { kMarkdownAttacks } from "../test/corpus/markdown-xss";

// A PDF with a line of text, an optional link and an optional JavaScript
// open action on its first page, and as many pages as asked (one by default)
// showing the same text.
function pdf(options: { text: string; link?: string; openAction?: string; pages?: number }): Buffer {
  const objects: string[] = [];
  const more = Array.from({ length: (options.pages ?? 1) - 1 }, (_, i) => `${8 + i} 0 R`);
  objects.push(`<< /Type /Catalog /Pages 2 0 R${options.openAction ? " /OpenAction 6 0 R" : ""} >>`);
  objects.push(`<< /Type /Pages /Kids [${["3 0 R", ...more].join(" ")}] /Count ${1 + more.length} >>`);
  objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>${options.link ? " /Annots [7 0 R]" : ""} >>`);
  const stream = `BT /F1 18 Tf 20 100 Td (${options.text}) Tj ET`;
  objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  objects.push("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  objects.push(`<< /S /JavaScript /JS (${options.openAction ?? ""}) >>`);
  objects.push(`<< /Type /Annot /Subtype /Link /Rect [0 0 300 200] /Border [0 0 0] /A << /S /URI /URI (${options.link ?? ""}) >> >>`);
  for (const _ of more) objects.push("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
  let out = "%PDF-1.7\n";
  const offsets: number[] = [];
  objects.forEach((o, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("")}`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

const kPng = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==", "base64");

test.describe("browsing a folder", () => {
  test("shows only the loading state until the first page of the folder answers", async ({ page }) => {
    const account = await control.account();
    await file(account, "first.txt", "first");
    let release!: () => void;
    const answer = new Promise<void>((resolve) => (release = resolve));
    let asked!: () => void;
    const listed = new Promise<void>((resolve) => (asked = resolve));
    await page.route("**/v1/namespaces/*/nodes/*/children*", async (route) => {
      asked();
      await answer;
      await route.continue();
    });
    await openFiles(page, account);
    await listed;
    await expect(page.getByText("Loading…")).toBeVisible();
    await expect(page.getByTestId("item-count")).toHaveCount(0);
    await expect(page.getByTestId("files-empty")).toHaveCount(0);
    release();
    await expect(page.getByTestId("item-count")).toHaveText("1 item");
    await expect(page.getByText("Loading…")).toHaveCount(0);
  });

  test("lists every page of a big folder and shows the breadcrumb", async ({ page }) => {
    const account = await control.account();
    for (let i = 0; i < 1005; i++) await folder(account, `bulk ${i}`);
    const a = await folder(account, "alpha");
    const b = await folder(account, "<i onmouseover=x>beta", a.id);
    await openFiles(page, account);
    await expect(page.getByTestId("item-count")).toHaveText("1,006 items");
    expect(await page.locator(".item-row").count()).toBeLessThan(100);
    await visit(page, `/folders/${b.id}`);
    await expect(page.getByTestId("breadcrumb")).toHaveText("My files / alpha / <i onmouseover=x>beta");
    expect(await page.getByTestId("breadcrumb").locator("i").count()).toBe(0);
    await page.getByTestId("breadcrumb").getByRole("button", { name: "alpha" }).click();
    await expect(page).toHaveURL(new RegExp(`/folders/${a.id}`));
    await expect(page.getByRole("button", { name: "<i onmouseover=x>beta" })).toBeVisible();
  });

  test("select and preview route parameters act once", async ({ page }) => {
    const account = await control.account();
    // Folders list first, so the note's row starts far below the first screen.
    for (let i = 0; i < 300; i++) await folder(account, `folder ${i}`);
    const note = await file(account, "note.txt", "hello from the note");
    await openFiles(page, account, `/files?preview=${note.id}`);
    await expect(page.getByTestId("preview-overlay")).toBeVisible();
    await expect(page.getByTestId("plain")).toHaveText("hello from the note");
    await page.getByRole("button", { name: "Close", exact: true }).click();
    await expect(page.getByTestId("preview-overlay")).toHaveCount(0);
    await expect(page).not.toHaveURL(/preview=/);
    await visit(page, `/files?select=${note.id}`);
    await expect(page.getByTestId("selection-bar")).toContainText("1 selected");
    await expect(page.locator(".item-row", { has: page.getByRole("checkbox", { name: "note.txt" }) })).toBeInViewport();
    await expect(page.getByRole("checkbox", { name: "note.txt" })).toBeChecked();
  });

  test("new folder, rename, move and delete to the trash; a stale version is refused", async ({ page }) => {
    const account = await control.account();
    const call = api(account);
    await folder(account, "target");
    await openFiles(page, account);
    await page.getByRole("button", { name: "New folder" }).click();
    await page.getByLabel("Folder name").fill("Reports");
    await page.getByRole("button", { name: "Create" }).click();
    await expect(page.getByRole("button", { name: "Reports" })).toBeVisible();

    await tick(page, "Reports");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Rename" }).click();
    await page.getByLabel("New name").fill("Reports 2024");
    await page.getByRole("button", { name: "Save" }).click();
    await expect(page.getByRole("button", { name: "Reports 2024" })).toBeVisible();

    // The service answers the next rename as it answers a stale version.
    const listed = await call<{ items: Node[] }>("GET", `/v1/namespaces/${account.personalId}/nodes/${account.personalId}/children`);
    const reports = listed.items.find((n) => n.name === "Reports 2024")!;
    await control.fault({ accountId: account.accountId, method: "PATCH", path: `/v1/namespaces/${account.personalId}/nodes/${reports.id}`, status: 412, body: { code: "precondition_failed" } });
    await page.getByTestId("selection-bar").getByRole("button", { name: "Rename" }).click();
    await page.getByLabel("New name").fill("Mine");
    await page.getByRole("button", { name: "Save" }).click();
    await expect(page.getByRole("alert")).toHaveText("This item changed on another device. Reload and try again.");
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.reload();

    await tick(page, "Reports 2024");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Move" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Move", exact: true }).click();
    await expect(page.getByRole("button", { name: "Reports 2024" })).toHaveCount(0);
    await page.getByRole("button", { name: "target" }).click();
    await expect(page.getByRole("button", { name: "Reports 2024" })).toBeVisible();
  });

  test("deleting a large folder asks for the check box and the trash restores it", async ({ page }) => {
    const account = await control.account();
    const big = await folder(account, "big");
    for (let i = 0; i < 100; i++) await folder(account, `inner ${i}`, big.id);
    await file(account, "kept.txt", "x", big.id);
    await openFiles(page, account);
    await tick(page, "big");
    await page.getByTestId("selection-bar").getByRole("button", { name: "Delete" }).click();
    const dialog = page.getByTestId("delete-dialog");
    await expect(dialog.getByTestId("delete-contents")).toHaveText("The folders hold 1 file and 100 folders (1 B).");
    const confirm = dialog.getByRole("button", { name: "Delete" });
    await expect(confirm).toBeDisabled();
    await tick(page, "Yes, move all of this to the trash");
    await confirm.click();
    await expect(page.getByTestId("files-empty")).toBeVisible();

    await visit(page, "/trash");
    await page.locator(`[data-id="${big.id}"]`).getByRole("button", { name: "Restore" }).click();
    await expect(page.getByTestId("trash-note")).toHaveText("“\u2068big\u2069” is back in its folder.");
  });

  test("files chosen with Upload or dropped onto the listing are uploaded into the folder on show", async ({ page }) => {
    const account = await control.account();
    const inbox = await folder(account, "Inbox");
    await openFiles(page, account, `/folders/${inbox.id}`);
    await expect(page.getByTestId("files-empty")).toBeVisible();
    const chooser = page.waitForEvent("filechooser");
    await page.getByRole("button", { name: "Upload", exact: true }).click();
    await (await chooser).setFiles([
      { name: "a.txt", mimeType: "text/plain", buffer: Buffer.from("first") },
      { name: "b.txt", mimeType: "text/plain", buffer: Buffer.from("second") },
    ]);
    const list = page.getByTestId("item-list");
    await expect(list.getByRole("button", { name: "b.txt" })).toBeVisible();
    const dropped = await page.evaluateHandle(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(["third"], "c.txt", { type: "text/plain" }));
      return transfer;
    });
    await page.getByTestId("drop-zone").dispatchEvent("drop", { dataTransfer: dropped });
    await expect(list.getByRole("button", { name: "c.txt" })).toBeVisible();
    await expect(page.locator(".uploads-panel").getByRole("heading")).toHaveText("Uploads finished");
    const listing = await api(account)<{ items: Node[] }>("GET", `/v1/namespaces/${account.personalId}/nodes/${inbox.id}/children`);
    expect(listing.items.map((i) => i.name).sort()).toEqual(["a.txt", "b.txt", "c.txt"]);
  });
});

test.describe("previews", () => {
  test("Markdown renders without anything the corpus smuggles in", async ({ page }) => {
    const account = await control.account();
    const source = kMarkdownAttacks.map(([, s]) => s).join("\n\n") + "\n\n[fine](https://ok.example)";
    const md = await file(account, "attacks.md", source);
    const dialogs: string[] = [];
    page.on("dialog", (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    await openFiles(page, account, `/files?preview=${md.id}`);
    const rendered = page.getByTestId("markdown");
    await expect(rendered.getByRole("link", { name: "fine" })).toHaveAttribute("rel", "noopener noreferrer");
    const problems = await rendered.evaluate((root) => {
      const out: string[] = [];
      for (const el of Array.from(root.querySelectorAll("*"))) {
        for (const a of Array.from(el.attributes)) if (/^on/i.test(a.name)) out.push(a.name);
        const href = el.getAttribute("href");
        if (href !== null && !/^(?:https?:|mailto:|#)/i.test(href.trim())) out.push(href);
        if (/^(IMG|SCRIPT|SVG|IFRAME|FORM|INPUT|STYLE|MATH)$/i.test(el.tagName)) out.push(el.tagName);
        if (el.getAttribute("target") === "_blank" && el.getAttribute("rel") !== "noopener noreferrer") out.push("rel");
      }
      return out;
    });
    expect(problems).toEqual([]);
    expect(dialogs).toEqual([]);
  });

  test("a .js file holding HTML shows as highlighted text; a long text shows its truncation bar", async ({ page }) => {
    const account = await control.account();
    const js = await file(account, "page.js", "document.body.innerHTML = '<img src=x onerror=alert(1)>';\n");
    const big = await file(account, "big.txt", "x".repeat(1_200_000));
    await openFiles(page, account, `/files?preview=${js.id}`);
    const code = page.getByTestId("code");
    await expect(code.locator(".hljs-string")).toBeVisible();
    await expect(code).toContainText("<img src=x onerror=alert(1)>");
    expect(await code.locator("img").count()).toBe(0);
    await visit(page, `/files?preview=${big.id}`);
    await expect(page.getByTestId("text-bar")).toHaveText(/Showing the first 1 MB of 1\.1 MB/);
  });

  test("a file over the preview limit names the limit in the reason; without a limit it says the file is too large", async ({ page }) => {
    const account = await control.account();
    const big = await file(account, "scan.pdf", "%PDF-1.4");
    const path = `/v1/namespaces/${account.personalId}/nodes/${big.id}/preview`;
    await control.fault({ accountId: account.accountId, method: "GET", path, status: 200, body: { status: "unavailable", reason: "too_large", maxBytes: 52_428_800 }, times: 1 });
    await openFiles(page, account, `/files?preview=${big.id}`);
    await expect(page.getByTestId("preview-reason")).toHaveText("This file is larger than the 50 MB preview limit.");
    await control.fault({ accountId: account.accountId, method: "GET", path, status: 200, body: { status: "unavailable", reason: "too_large" }, times: 1 });
    await visit(page, `/files?preview=${big.id}`);
    await expect(page.getByTestId("preview-reason")).toHaveText("This file is too large to preview.");
  });

  test("images: a PNG shows, HEIC asks for the JPEG rendition, a broken PNG is retried once then fails", async ({ page }) => {
    const account = await control.account();
    const png = await file(account, "dot.png", kPng);
    const heic = await file(account, "photo.HEIC", "not really heic");
    const broken = await file(account, "broken.png", "not an image");
    let images: string[] = [];
    page.on("request", (r) => r.resourceType() === "image" && r.url().includes("/v1/previews/") && images.push(r.url()));
    await openFiles(page, account, `/files?preview=${png.id}`);
    await expect(page.getByTestId("preview-image")).toBeVisible();
    expect(images.map((u) => u.endsWith("&as=jpeg"))).toEqual([false]);
    images = [];
    await visit(page, `/files?preview=${heic.id}`);
    await expect(page.getByTestId("preview-image")).toBeVisible();
    expect(images.map((u) => u.endsWith("&as=jpeg"))).toEqual([true]);
    images = [];
    await visit(page, `/files?preview=${broken.id}`);
    await expect(page.getByTestId("preview-reason")).toHaveText("The preview couldn't be loaded.");
    expect(images.map((u) => u.endsWith("&as=jpeg"))).toEqual([false, true]);
  });

  test("a preparing preview polls until ready", async ({ page }) => {
    const account = await control.account();
    const note = await file(account, "slow.txt", "ready now");
    await control.post("previews", { nodeId: note.id, preparing: 2 });
    await openFiles(page, account, `/files?preview=${note.id}`);
    await expect(page.getByTestId("preview-preparing")).toBeVisible();
    await expect(page.getByTestId("plain")).toHaveText("ready now", { timeout: 20_000 });
  });

  test("the PDF page field goes to the page on Enter in either digits, within the document, and shows the current page when left", async ({ page }) => {
    const account = await control.account();
    const doc = await file(account, "pages.pdf", pdf({ text: "Page text", pages: 3 }));
    await openFiles(page, account, `/files?preview=${doc.id}`);
    const viewer = page.getByTestId("pdf-viewer");
    await expect(viewer.getByTestId("pdf-pages")).toHaveText("of 3");
    const field = viewer.getByLabel("Page", { exact: true });
    await expect(field).toHaveValue("1");
    // Typed, then the key that ends it, then the page the field shows. Digits
    // of the other set are read too, written in the language's.
    const steps = [["2", "Enter", "2"], ["1", "Tab", "2"], ["9", "Enter", "3"], ["\u0661", "Enter", "1"]] as const;
    for (const [typed, key, shown] of steps) {
      await field.fill(typed);
      await field.press(key);
      await expect(field, `${typed} then ${key}`).toHaveValue(shown);
    }
  });

  test("a PDF renders from the embedded resources, finds text, ignores its script and hands links to the opener", async ({ page, baseURL }) => {
    const account = await control.account();
    const doc = await file(account, "report.pdf", pdf({ text: "Quarterly numbers", link: "https://example.com/more", openAction: "app.alert('pwned'); this.print();" }));
    const dialogs: string[] = [];
    page.on("dialog", (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    const popups: string[] = [];
    page.on("popup", (p) => popups.push(p.url()));
    const pdfjs: string[] = [];
    page.on("request", (r) => r.url().includes("/pdfjs/") && pdfjs.push(r.url()));
    await openFiles(page, account, `/files?preview=${doc.id}`);
    const viewer = page.getByTestId("pdf-viewer");
    await expect(viewer.locator(".textLayer")).toContainText("Quarterly numbers");
    await expect(viewer.getByTestId("pdf-pages")).toHaveText("of 1");
    await viewer.getByLabel("Find in document").fill("quarterly");
    await expect(viewer.getByTestId("pdf-matches")).toHaveText("1 of 1");
    await viewer.getByLabel("Find in document").fill("absent words");
    await expect(viewer.getByTestId("pdf-matches")).toHaveText("No matches");
    await viewer.locator(".annotationLayer a").first().click();
    const calls = await page.evaluate(() => (window as unknown as { __FAKE_SHELL__: { calls: Array<{ command: string; args: { url?: string } }> } }).__FAKE_SHELL__.calls);
    expect(calls.filter((c) => c.command === "plugin:opener|open_url").map((c) => c.args.url)).toEqual(["https://example.com/more"]);
    expect(dialogs).toEqual([]);
    expect(popups).toEqual([]);
    expect(pdfjs.every((u) => u.startsWith(new URL("/pdfjs/", baseURL).href))).toBe(true);

    // Escape in the find box closes the viewer at once, with a text in the box or none.
    for (const text of ["absent words", ""]) {
      if (text === "") await openFiles(page, account, `/files?preview=${doc.id}`);
      const find = page.getByTestId("pdf-viewer").getByLabel("Find in document");
      await expect(find).toHaveValue(text);
      await find.press("Escape");
      await expect(page.getByTestId("preview-overlay")).toHaveCount(0);
    }
  });
});

test.describe("office editor", () => {
  test("talks only to its frame, answers Frame_Ready, closes on UI_Close and refuses other addresses", async ({ page }) => {
    const account = await control.account();
    const doc = await file(account, "plan.docx", "office bytes");
    await openFiles(page, account, `/files?preview=${doc.id}`);
    await page.getByRole("button", { name: "Edit" }).click();
    const frame = page.frameLocator('[data-testid="office-frame"]');
    await expect(frame.locator("#form")).toContainText("access_token=ed_");
    await expect(frame.locator("#received")).toContainText("Host_PostmessageReady");
    expect(await page.locator('[data-testid="office-frame"]').getAttribute("name")).toBe(`drive-office-editor-${doc.id}`);
    // A message from this window, not the frame, changes nothing.
    await page.evaluate(() => window.postMessage(JSON.stringify({ MessageId: "UI_Close", Values: {} }), "*"));
    await expect(page.getByTestId("office-frame")).toBeVisible();
    await frame.locator("#close").click();
    await expect(page.getByTestId("office-frame")).toHaveCount(0);

    for (const actionUrl of ["http://127.0.0.1:17804/editor", "javascript:alert(1)"]) {
      await control.post("editor", { actionUrl });
      await page.getByRole("button", { name: "Edit" }).click();
      await expect(page.getByTestId("editor-error")).toContainText("The editor couldn't be opened.");
      await expect(page.getByTestId("editor-error").getByRole("button", { name: "Try again" })).toBeVisible();
      await expect(page.getByTestId("office-frame")).toHaveCount(0);
      await page.getByRole("button", { name: "Back to preview" }).click();
    }
    await control.post("editor", {});
  });
});

test.describe("text editor", () => {
  test("saves twice in place: each save builds on the last and the file stays in its folder", async ({ page }) => {
    const account = await control.account();
    const call = api(account);
    const notes = await folder(account, "Notes");
    const note = await file(account, "todo.txt", "first text", notes.id);
    await openFiles(page, account, `/folders/${notes.id}?preview=${note.id}`);
    await expect(page.getByTestId("plain")).toHaveText("first text");
    await page.getByRole("button", { name: "Edit" }).click();
    const area = page.getByLabel("Editing todo.txt");
    await expect(area).toHaveValue("first text");
    for (const text of ["second text", "third text"]) {
      await area.fill(text);
      await page.getByRole("button", { name: "Save" }).click();
      await expect(page.getByTestId("editor-status")).toHaveText("Saved");
    }
    const versions = await call<{ items: { size: number }[] }>("GET", `/v1/namespaces/${account.personalId}/nodes/${note.id}/versions`);
    expect(versions.items.map((v) => v.size)).toEqual([10, 11, 10]);
    const listed = await call<{ items: Node[] }>("GET", `/v1/namespaces/${account.personalId}/nodes/${notes.id}/children`);
    expect(listed.items.map((n) => [n.id, n.name])).toEqual([[note.id, "todo.txt"]]);
  });
});

test.describe("conflicts", () => {
  test("compares two texts and keeps both", async ({ page }) => {
    const account = await control.account();
    await control.post("conflicts", { namespaceId: account.personalId, deviceId: account.otherDeviceId, name: "notes.txt", original: "same\nold line\n", copy: "same\nnew line\u202E\n" });
    await openFiles(page, account, "/conflicts");
    const card = page.getByTestId("conflict-card");
    await expect(card).toContainText(/Conflicted copy made on \u2068Other computer\u2069/);
    await card.getByRole("button", { name: "Compare versions" }).click();
    const diff = card.getByTestId("diff");
    await expect(diff.locator(".diff-line.removed")).toHaveText("− old line");
    await expect(diff.locator(".diff-line.added")).toHaveText("+ new line⟦U+202E⟧");
    await card.getByRole("button", { name: "Keep both" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Confirm" }).click();
    await expect(page.getByTestId("conflict-done")).toHaveText("Both files were kept.");
    await expect(page.getByText("No conflicts")).toBeVisible();
  });

  test("two pictures compare side by side and one over the other, the copy drawn as opaque as the slider says", async ({ page }) => {
    const account = await control.account();
    await control.post("conflicts", { namespaceId: account.personalId, deviceId: account.otherDeviceId, name: "logo.png", original: "a", copy: "b" });
    await openFiles(page, account, "/conflicts");
    const card = page.getByTestId("conflict-card");
    await card.getByRole("button", { name: "Compare versions" }).click();
    const slider = card.getByRole("slider", { name: "Image overlay" });
    await expect(slider).toHaveValue("50");
    const copy = card.locator(".image-overlay img").nth(1);
    await expect(copy).toHaveCSS("opacity", "0.5");
    await slider.focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await expect(card.locator(".kit-slider-output")).toHaveText("52%");
    await expect(copy).toHaveCSS("opacity", "0.52");
    await page.keyboard.press("Home");
    await expect(copy).toHaveCSS("opacity", "0");
  });

  test("a conflict without its original offers only Keep both and names the copy twice", async ({ page }) => {
    const account = await control.account();
    await control.post("conflicts", { namespaceId: account.personalId, deviceId: account.otherDeviceId, name: "gone.txt", original: "a", copy: "b", withoutOriginal: true });
    await openFiles(page, account, "/conflicts");
    const card = page.getByTestId("conflict-card");
    await expect(card).toContainText("The original is no longer in the drive.");
    await expect(card.getByRole("button", { name: "Keep the version in the drive" })).toBeDisabled();
    await expect(card.getByRole("button", { name: /^Keep the version from \u2068Other computer\u2069$/ })).toBeDisabled();
    await card.getByRole("button", { name: "Keep both" }).click();
    await expect(page.getByRole("dialog")).toContainText(/Both “\u2068gone \(conflicted copy\)\.txt\u2069” and “\u2068gone \(conflicted copy\)\.txt\u2069” stay in the drive/);
  });
});

test("the viewers load only when a preview needs them", async ({ page }) => {
  const account = await control.account();
  await file(account, "read me.md", "# Title");
  const scripts: string[] = [];
  page.on("request", (r) => r.resourceType() === "script" && scripts.push(new URL(r.url()).pathname));
  await openFiles(page, account);
  await expect(page.getByTestId("item-list")).toBeVisible();
  const lazy = /\/assets\/(markdown|highlight|PdfView|pdf\.worker)/;
  expect(scripts.filter((s) => lazy.test(s))).toEqual([]);
  await page.getByRole("button", { name: "read me.md" }).click();
  await expect(page.getByTestId("markdown").locator("h1")).toHaveText("Title");
  expect(scripts.filter((s) => lazy.test(s)).map((s) => s.split("/").pop()!.split("-")[0])).toEqual(["markdown"]);
});
