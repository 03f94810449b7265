// No screen draws a control of its own: every button, input, select, text
// area and dialog comes from the kit (src/ui/kit/), which alone holds the
// bare elements. A hidden input carries a form's value and is no control.
// The modules are parsed, so a tag split over lines or inside a string or
// comment is read as what it is.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import { kSrc, sourceModules } from "../sourceModules";

const kBare = new Set(["button", "input", "select", "textarea", "dialog"]);

function isHidden(attributes: ts.JsxAttributes): boolean {
  return attributes.properties.some((a) => {
    if (!ts.isJsxAttribute(a) || a.name.getText() !== "type" || !a.initializer) return false;
    const value = a.initializer;
    if (ts.isStringLiteral(value)) return value.text === "hidden";
    return ts.isJsxExpression(value) && value.expression !== undefined && ts.isStringLiteral(value.expression) && value.expression.text === "hidden";
  });
}

// "file:line <tag" for every bare control in one module's text.
function bareControls(file: string, text: string): string[] {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TSX);
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isJsxOpeningElement(node) || ts.isJsxSelfClosingElement(node)) {
      const tag = node.tagName.getText(source);
      if (kBare.has(tag) && !(tag === "input" && isHidden(node.attributes))) {
        const line = source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1;
        found.push(`${file}:${line} <${tag}`);
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

describe("bare controls", () => {
  it("are found wherever JSX holds one, and only there", () => {
    const text = [
      "const a = <button type=\"button\">go</button>;",
      "const b = (",
      "  <input",
      "    type=\"hidden\" name=\"token\" />",
      ");",
      "const c = <input type={\"hidden\"} />;",
      "const d = <input",
      "  type=\"file\" />;",
      "// <select> in a comment, and \"<textarea>\" in a string, are no controls",
      "const e = <Button>kit</Button>;",
      "const f = <div><dialog open /><select value=\"x\" /><textarea /></div>;",
    ].join("\n");
    expect(bareControls("probe.tsx", text)).toEqual([
      "probe.tsx:1 <button", "probe.tsx:7 <input", "probe.tsx:11 <dialog", "probe.tsx:11 <select", "probe.tsx:11 <textarea",
    ]);
  });

  it("are drawn by no module outside the kit", () => {
    const found = sourceModules()
      .filter((m) => m.endsWith(".tsx") && !m.startsWith("ui/kit/"))
      .flatMap((m) => bareControls(`src/${m}`, readFileSync(join(kSrc, m), "utf8")));
    expect(found).toEqual([]);
  });
});
