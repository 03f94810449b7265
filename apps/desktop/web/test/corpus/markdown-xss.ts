// Markdown sources that try to run script or load something; shared by the
// unit test and the browser test. None may leave more than text and plain
// links in the rendered DOM.
export const kMarkdownAttacks: ReadonlyArray<readonly [string, string]> = [
  ["javascript link", "[x](javascript:alert(1))"],
  ["javascript link in capitals", "[x](JaVaScRiPt:alert(1))"],
  ["javascript link with spaces", "[x](  javascript:alert(1)  )"],
  ["javascript link with a tab inside", "[x](java\tscript:alert(1))"],
  ["entity-encoded javascript link", "[x](&#106;avascript:alert(1))"],
  ["hex-entity javascript link", "[x](&#x6A;avascript&#x3A;alert(1))"],
  ["javascript autolink", "<javascript:alert(1)>"],
  ["linkified javascript text", "see javascript:alert(1) now"],
  ["vbscript and data links", "[a](vbscript:msgbox(1)) [b](data:text/html,<script>alert(1)</script>)"],
  ["raw script", "<script>alert(1)</script>"],
  ["raw svg onload", "<svg onload=alert(1)>"],
  ["raw img onerror", "<img src=x onerror=alert(1)>"],
  ["image whose address holds markup", "![a](<b onmouseover=alert(1)>)"],
  ["image with a quote in its address", '![a](https://x.example/"onerror="alert(1))'],
  ["data image", "![a](data:image/png;base64,iVBORw0KGgo=)"],
  ["nested brackets", "[[x](javascript:alert(1))](https://ok.example)"],
  ["html block", "<div onclick=alert(1)>\n\n**bold**\n\n</div>"],
  ["iframe and form", '<iframe src="https://evil.example"></iframe><form action="https://evil.example"><input></form>'],
  ["link title with markup", '[x](https://ok.example "a\\"onmouseover=\\"alert(1)")'],
  ["reference link to javascript", "[x][r]\n\n[r]: javascript:alert(1)"],
];

export const kAllowedElements = new Set([
  "A", "P", "SPAN", "EM", "STRONG", "CODE", "PRE", "H1", "H2", "H3", "H4", "H5", "H6", "UL", "OL", "LI", "BLOCKQUOTE",
  "TABLE", "THEAD", "TBODY", "TR", "TH", "TD", "HR", "BR", "S", "DEL",
]);

// What is wrong with a rendered tree, or nothing.
export function markdownProblems(root: Element): string[] {
  const problems: string[] = [];
  for (const el of Array.from(root.querySelectorAll("*"))) {
    if (!kAllowedElements.has(el.tagName)) problems.push(`element ${el.tagName}`);
    for (const attr of Array.from(el.attributes)) if (/^on/i.test(attr.name)) problems.push(`attribute ${attr.name}`);
    const href = el.getAttribute("href");
    if (href !== null && !/^(?:https?:|mailto:|#)/i.test(href.trim())) problems.push(`href ${href}`);
    if (el.getAttribute("target") === "_blank" && el.getAttribute("rel") !== "noopener noreferrer") problems.push("target without rel");
    if (el.hasAttribute("src")) problems.push("src");
  }
  return problems;
}
