// Serves the built page from ../dist on http://127.0.0.1:17800 the way the
// shell serves its assets: HTML answers carry the content security policy
// with the hashes of the page's inline scripts.
import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize, resolve } from "node:path";
import { contentTypes as types } from "./content-types.mjs";

const root = resolve(import.meta.dirname, "../../dist");
const port = Number(process.env.PAGE_PORT ?? 17800);
const api = process.env.DRIVE_PAGE_API_ORIGIN ?? "http://127.0.0.1:17801";
const gateway = process.env.DRIVE_PAGE_GATEWAY_ORIGIN ?? api;
const editor = process.env.DRIVE_PAGE_EDITOR_ORIGIN ?? "http://127.0.0.1:17803";

function policy(html) {
  const hashes = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)]
    .filter((m) => m[1].length > 0)
    .map((m) => `'sha256-${createHash("sha256").update(m[1]).digest("base64")}'`);
  return [
    "default-src 'self'",
    ["script-src 'self' 'wasm-unsafe-eval'", ...hashes].join(" "),
    "style-src 'self' 'unsafe-inline'",
    `img-src 'self' data: blob: ${gateway}`,
    "font-src 'self' data:",
    `connect-src 'self' ${api} ${gateway} ipc: http://ipc.localhost`,
    `media-src 'self' blob: ${gateway}`,
    "worker-src 'self' blob:",
    "manifest-src 'self'",
    `frame-src ${editor} ${gateway}`,
    "object-src 'none'",
    "base-uri 'self'",
    `form-action 'self' ${gateway} ${editor}`,
    "frame-ancestors 'none'",
  ].join("; ");
}

createServer(async (req, res) => {
  const path = new URL(req.url ?? "/", "http://x").pathname;
  const file = normalize(join(root, path === "/" ? "index.html" : path));
  if (!file.startsWith(root)) {
    res.writeHead(403).end();
    return;
  }
  try {
    const body = await readFile(file);
    const type = types[extname(file)] ?? "application/octet-stream";
    const headers = { "Content-Type": type, "Cache-Control": "no-store" };
    if (type.startsWith("text/html")) headers["Content-Security-Policy"] = policy(body.toString("utf8"));
    res.writeHead(200, headers).end(body);
  } catch {
    res.writeHead(404).end();
  }
}).listen(port, "127.0.0.1");
