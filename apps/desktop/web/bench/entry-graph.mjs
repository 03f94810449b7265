// What index.html loads before the first render: the document's scripts and
// style sheets and every module they import statically. import("…") is lazy
// and stays out of the graph. Paths are "/assets/…" keys below `dist`.
import { readFileSync } from "node:fs";
import { dirname, join, normalize } from "node:path";

export function entryGraph(dist) {
  const html = readFileSync(join(dist, "index.html"), "utf8");
  const seen = new Set(["/index.html"]);
  const queue = [];
  for (const m of html.matchAll(/<(?:script|link)[^>]+(?:src|href)="(\/assets\/[^"]+\.(?:js|css))"/g)) queue.push(m[1]);
  while (queue.length) {
    const key = queue.shift();
    if (seen.has(key)) continue;
    seen.add(key);
    if (!key.endsWith(".js")) continue;
    const text = readFileSync(join(dist, key), "utf8");
    for (const m of text.matchAll(/(?:^|[;\n}])\s*(?:import|export)\s*(?:[^"'()]*?from\s*)?["'](\.{1,2}\/[^"']+)["']/g)) {
      queue.push(normalize(join(dirname(key), m[1])));
    }
  }
  return [...seen];
}
