// No screen draws a control of its own: every button, input, select, text
// area and dialog comes from the kit (src/ui/kit/), which alone holds the
// bare elements. A hidden input carries a form's value and is no control.
// A kit text field typed as a date, time or number would show the browser's
// own box (with its English hint on Arabic pages): those have kit controls.
// The modules are parsed, so a tag split over lines or inside a string or
// comment is read as what it is.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import { kSrc, sourceModules } from "../sourceModules";

const kBare = new Set(["button", "input", "select", "textarea", "dialog"]);
const kBrowserBoxes = new Set(["date", "datetime-local", "time", "number"]);

// The text of a JSX `type` attribute, or of a `type` member in an object
// literal spread into one; undefined when it is not a plain string.
function literal(value: ts.Node | undefined): string | undefined {
  if (value && ts.isStringLiteral(value)) return value.text;
  if (value && ts.isJsxExpression(value) && value.expression && ts.isStringLiteral(value.expression)) return value.expression.text;
  return undefined;
}

function typesOf(attributes: ts.JsxAttributes): string[] {
  return attributes.properties.flatMap((a) => {
    if (ts.isJsxAttribute(a)) return a.name.getText() === "type" ? [literal(a.initializer)].filter((v): v is string => v !== undefined) : [];
    if (!ts.isObjectLiteralExpression(a.expression)) return [];
    return a.expression.properties.flatMap((p) =>
      ts.isPropertyAssignment(p) && p.name.getText() === "type" ? [literal(p.initializer)].filter((v): v is string => v !== undefined) : []);
  });
}

const isHidden = (attributes: ts.JsxAttributes) => typesOf(attributes).includes("hidden");

// "file:line <tag" for every bare control in one module's text.
function bareControls(file: string, text: string): string[] {
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, ts.ScriptKind.TSX);
  const found: string[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isJsxOpeningElement(node) || ts.isJsxSelfClosingElement(node)) {
      const tag = node.tagName.getText(source);
      const line = source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1;
      if (kBare.has(tag) && !(tag === "input" && isHidden(node.attributes))) found.push(`${file}:${line} <${tag}`);
      const box = tag === "Field" ? typesOf(node.attributes).find((v) => kBrowserBoxes.has(v)) : undefined;
      if (box) found.push(`${file}:${line} <Field type="${box}"`);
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
      "const g = <Field label=\"When\" type=\"datetime-local\" />;",
      "const h = <Field",
      "  type={\"number\"} />;",
      "const i = <Field label=\"Day\" {...{ type: \"date\" }} /> ?? <Field {...{ type: \"time\" }} />;",
      "const j = <Field type=\"email\" /> ?? <Field type=\"password\" {...{ inputMode: \"numeric\" }} />;",
    ].join("\n");
    expect(bareControls("probe.tsx", text)).toEqual([
      "probe.tsx:1 <button", "probe.tsx:7 <input", "probe.tsx:11 <dialog", "probe.tsx:11 <select", "probe.tsx:11 <textarea",
      "probe.tsx:12 <Field type=\"datetime-local\"", "probe.tsx:13 <Field type=\"number\"",
      "probe.tsx:15 <Field type=\"date\"", "probe.tsx:15 <Field type=\"time\"",
    ]);
  });

  it("are drawn by no module outside the kit", () => {
    const found = sourceModules()
      .filter((m) => m.endsWith(".tsx") && !m.startsWith("ui/kit/"))
      .flatMap((m) => bareControls(`src/${m}`, readFileSync(join(kSrc, m), "utf8")));
    expect(found).toEqual([]);
  });
});
