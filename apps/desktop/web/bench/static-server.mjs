// A plain static server for benchmarks: files below `root` on a free
// loopback port, plus fixed answers by path. Resolves with the server.
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, resolve } from "node:path";
import { contentTypes as types } from "../e2e/content-types.mjs";


export function serveStatic(folder, fixed = {}) {
  const root = resolve(folder);
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://x").pathname;
    if (path in fixed) return res.writeHead(200, { "Content-Type": "text/html" }).end(fixed[path]);
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    if (!file.startsWith(root)) return res.writeHead(404).end();
    let body;
    try {
      body = readFileSync(file);
    } catch {
      return res.writeHead(404).end();
    }
    res.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" }).end(body);
  });
  return new Promise((r) => server.listen(0, "127.0.0.1", () => r(server)));
}
