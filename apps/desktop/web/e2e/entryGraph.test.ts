// The three lazy modules (the PDF viewer, the highlighter, markdown) and
// their libraries never enter what index.html loads before the first render;
// nor do the two languages' texts, which the page's start loads one of.
import { expect, test } from "@playwright/test";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { entryGraph } from "../bench/entry-graph.mjs";

const dist = resolve(dirname(fileURLToPath(import.meta.url)), "../../dist");

// Each lazy chunk by its module's name, with a text only its library holds.
const kLazy = [
  { chunk: /^PdfView-.*\.js$/, marker: "GlobalWorkerOptions" },
  { chunk: /^highlight-.*\.js$/, marker: "highlightAuto" },
  { chunk: /^markdown-.*\.js$/, marker: "linkify" },
  { chunk: /^en-.*\.js$/, marker: "Review conflicts ({count})" },
  { chunk: /^ar-.*\.js$/, marker: "مراجعة التعارضات ({count})" },
];

test("the lazy modules stay out of the first render's module graph", () => {
  const graph = entryGraph(dist);
  const scripts = graph.filter((key) => key.endsWith(".js"));
  expect(scripts.some((key) => /\/index-.*\.js$/.test(key))).toBe(true);
  const texts = scripts.map((key) => readFileSync(join(dist, key), "utf8"));
  const assets = readdirSync(join(dist, "assets"));
  for (const { chunk, marker } of kLazy) {
    const file = assets.find((name) => chunk.test(name));
    expect(file, `${chunk} is built as a chunk of its own`).toBeDefined();
    expect(readFileSync(join(dist, "assets", file!), "utf8")).toContain(marker);
    expect(graph).not.toContain(`/assets/${file}`);
    expect(texts.some((text) => text.includes(marker)), `${marker} is loaded before the first render`).toBe(false);
  }
});
