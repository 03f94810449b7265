// The Markdown renderer, loaded on first use only. Raw HTML is not honoured,
// only four kinds of link target survive, images are never loaded, and the
// result is cleaned by the sanitizer. Every value this file splices into
// HTML is escaped first, so the sanitizer is a second wall, not the only one.
import DOMPurify from "dompurify";
import MarkdownIt from "markdown-it";
import { externalHost } from "./rules";

const kAccepted = /^\s*(?:https?:|mailto:|#)/i;
const kAutoDirection = new Set([
  "paragraph_open", "heading_open", "list_item_open", "blockquote_open", "table_open", "bullet_list_open", "ordered_list_open",
]);

export function acceptedLink(address: string): boolean {
  return kAccepted.test(address);
}

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);
}

export interface MarkdownTexts {
  imageNotLoaded: (host: string) => string;
  openImage: string;
}

function parser(origin: string, texts: MarkdownTexts) {
  const md = new MarkdownIt({ html: false, linkify: true, typographer: false });
  // Links keep only the accepted targets; images take any address, since
  // they only ever become a note naming the host.
  let inImage = false;
  md.validateLink = (address) => inImage || acceptedLink(address);
  const image = md.inline.ruler.__rules__.find((r) => r.name === "image")!.fn;
  md.inline.ruler.at("image", (state, silent) => {
    inImage = true;
    try {
      return image(state, silent);
    } finally {
      inImage = false;
    }
  });
  md.core.ruler.push("auto_direction", (state) => {
    for (const token of state.tokens) if (kAutoDirection.has(token.type)) token.attrSet("dir", "auto");
  });
  md.renderer.rules.image = (tokens, idx) => {
    const src = String(tokens[idx]!.attrGet("src") ?? "");
    const host = externalHost(src, origin) ?? src;
    let html = `<span class="md-remote-image">${escapeHtml(texts.imageNotLoaded(host))}`;
    if (acceptedLink(src)) {
      html += ` · <a href="${escapeHtml(src.trim())}" target="_blank" rel="noopener noreferrer">${escapeHtml(texts.openImage)}</a>`;
    }
    return html + "</span>";
  };
  const linkOpen = md.renderer.rules.link_open ?? ((tokens, idx, options, _env, self) => self.renderToken(tokens, idx, options));
  md.renderer.rules.link_open = (tokens, idx, options, env, self) => {
    const token = tokens[idx]!;
    if (!String(token.attrGet("href") ?? "").trim().startsWith("#")) {
      token.attrSet("target", "_blank");
      token.attrSet("rel", "noopener noreferrer");
    }
    return linkOpen(tokens, idx, options, env, self);
  };
  return md;
}

let purifier: ReturnType<typeof DOMPurify> | null = null;

export function renderMarkdown(source: string, origin: string, texts: MarkdownTexts): string {
  purifier ??= DOMPurify(window);
  const fragment = purifier.sanitize(parser(origin, texts).render(source), {
    FORBID_TAGS: ["img", "style", "iframe", "form", "input", "svg", "math"],
    ADD_ATTR: ["target"],
    ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|#)/i,
    RETURN_DOM_FRAGMENT: true,
  });
  // After cleaning: every link that leaves the page opens a new window
  // without opener or referrer; in-page anchors stay in place.
  for (const a of Array.from(fragment.querySelectorAll("a[href]"))) {
    if ((a.getAttribute("href") ?? "").trim().startsWith("#")) {
      a.removeAttribute("target");
      a.removeAttribute("rel");
    } else {
      a.setAttribute("target", "_blank");
      a.setAttribute("rel", "noopener noreferrer");
    }
  }
  const box = document.createElement("div");
  box.append(fragment);
  return box.innerHTML;
}
