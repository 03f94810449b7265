import { describe, expect, it } from "vitest";
import { renderMarkdown } from "../../src/files/preview/markdown";
import { kMarkdownAttacks, markdownProblems } from "../corpus/markdown-xss";

const texts = { imageNotLoaded: (host: string) => `Image from ${host} not loaded`, openImage: "Open image" };
const origin = "http://127.0.0.1:17800";

function rendered(source: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = renderMarkdown(source, origin, texts);
  return root;
}

describe("Markdown rendering", () => {
  it.each(kMarkdownAttacks)("%s leaves only text and plain links", (_label, source) => {
    const root = rendered(source);
    expect(markdownProblems(root)).toEqual([]);
    expect(root.querySelector("img, script, svg, iframe, form, input")).toBeNull();
  });

  it("keeps a javascript link as plain text", () => {
    const root = rendered("[click](javascript:alert(1))");
    expect(root.querySelector("a")).toBeNull();
    expect(root.textContent).toContain("[click](javascript:alert(1))");
  });

  it("escapes an image address that holds markup into the host text", () => {
    for (const source of ["![a](http://[x<b>y</b>)", "![a](<b onmouseover=alert(1)>)"]) {
      const root = rendered(source);
      expect(root.querySelector("b")).toBeNull();
      expect(root.querySelector("span.md-remote-image")!.textContent).toMatch(/^Image from .*b.* not loaded/);
    }
    const span = rendered("![a](http://[x<b>y</b>)").querySelector("span.md-remote-image")!;
    expect(span.textContent).toMatch(/^Image from http:\/\/%5Bx%3Cb%3Ey.* not loaded · Open image$/);
  });

  it("never loads an image and names its host with a link to open it", () => {
    const root = rendered("![cat](https://pics.example/cat.png)");
    const span = root.querySelector("span.md-remote-image")!;
    expect(span.textContent).toBe("Image from pics.example not loaded · Open image");
    const link = span.querySelector("a")!;
    expect(link.getAttribute("href")).toBe("https://pics.example/cat.png");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
  });

  it("opens outside links in a new window and keeps in-page anchors", () => {
    const root = rendered("[out](https://ok.example) [in](#part) https://bare.example <mail@example.com>");
    const links = Array.from(root.querySelectorAll("a"));
    expect(links.map((a) => [a.getAttribute("href"), a.getAttribute("target"), a.getAttribute("rel")])).toEqual([
      ["https://ok.example", "_blank", "noopener noreferrer"],
      ["#part", null, null],
      ["https://bare.example", "_blank", "noopener noreferrer"],
      ["mailto:mail@example.com", "_blank", "noopener noreferrer"],
    ]);
  });

  it("gives blocks automatic direction and keeps quotes as text", () => {
    // happy-dom's parser drops the wrapper of the first block, so a line leads.
    const root = rendered("intro\n\n# عنوان\n\n- one\n\n> \"quoted\" -- text");
    expect(root.querySelector("h1")!.getAttribute("dir")).toBe("auto");
    expect(root.querySelector("li")!.getAttribute("dir")).toBe("auto");
    expect(root.querySelector("blockquote")!.textContent).toContain('"quoted" -- text');
  });
});
