// A 50 MB PDF of 200 pages against a one-page PDF, in chromium, opened in
// the preview. Targets: the bytes fetched from the preview address before
// the first page shows at most 5% of the file, and the time from opening
// the preview to the first page within 2 times the one-page PDF's (medians
// of 3 openings).
import { createServer } from "vite";
import { control, median, openPage, service, start } from "./page-harness.mjs";

const kPages = 200;
const kSize = 50 * 1024 * 1024;
const kOpenings = 3;
const kShareOfBytes = 0.05;
const kRatio = 2;

// Pages whose content streams carry filler comments up to `pageBytes`
// each: the page dictionaries first, then the contents, then the
// cross-reference table at the end, as PDF writers leave it.
function pdf(pages, pageBytes) {
  const chunks = [];
  const offsets = [];
  let at = 0;
  const push = (text) => {
    const b = Buffer.from(text, "latin1");
    chunks.push(b);
    at += b.length;
  };
  const object = (n, body) => {
    offsets[n] = at;
    push(`${n} 0 obj\n${body}\nendobj\n`);
  };
  push("%PDF-1.7\n");
  const kids = Array.from({ length: pages }, (_, i) => `${4 + 2 * i} 0 R`).join(" ");
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(2, `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`);
  object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const line = `%${"x".repeat(78)}\n`;
  for (let i = 0; i < pages; i++) {
    const page = 4 + 2 * i;
    object(page, `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${page + 1} 0 R /Resources << /Font << /F1 3 0 R >> >> >>`);
  }
  for (let i = 0; i < pages; i++) {
    const page = 4 + 2 * i;
    const text = `BT /F1 24 Tf 72 700 Td (Page ${i + 1}) Tj ET\n`;
    const stream = text + line.repeat(Math.max(0, Math.floor((pageBytes - text.length) / line.length)));
    object(page + 1, `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  }
  const count = 4 + 2 * pages;
  const xref = at;
  push(`xref\n0 ${count}\n0000000000 65535 f \n`);
  for (let n = 1; n < count; n++) push(`${String(offsets[n]).padStart(10, "0")} 00000 n \n`);
  push(`trailer\n<< /Size ${count} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`);
  return Buffer.concat(chunks);
}

const vite = await createServer({ root: new URL("..", import.meta.url).pathname, logLevel: "error", server: { middlewareMode: true }, appType: "custom" });
const { createApi } = await vite.ssrLoadModule("/src/api/client.ts");
const { uploadFile } = await vite.ssrLoadModule("/src/upload/uploadFile.ts");
const { nodeChunker } = await vite.ssrLoadModule("/test/nodeChunker.ts");

async function put(account, name, bytes) {
  const api = createApi({ baseUrl: service, tokenSource: () => account.session.accessToken, onUnauthorized: async () => false, onReauth: async () => false });
  return uploadFile({
    api, chunker: nodeChunker(), namespaceId: account.personalId, parentId: account.personalId,
    file: new File([bytes], name, { type: "application/pdf" }), signal: new AbortController().signal, onProgress: () => undefined,
  });
}

async function measure(browser, account, node, size) {
  const page = await openPage(browser, account);
  const times = [];
  let fetched = 0;
  for (let i = 0; i < kOpenings; i++) {
    await page.goto("about:blank");
    const sizes = [];
    const onDone = (request) => {
      if (request.url().includes("/v1/previews/")) sizes.push(request.sizes().then((s) => s.responseBodySize));
    };
    page.on("requestfinished", onDone);
    const begin = Date.now();
    await page.goto(`/#/files?preview=${node.id}`);
    await page.locator('.page[data-page-number="1"][data-loaded="true"] canvas').waitFor({ timeout: 120_000 });
    times.push(Date.now() - begin);
    page.off("requestfinished", onDone);
    fetched = Math.max(fetched, (await Promise.all(sizes)).reduce((a, b) => a + b, 0));
  }
  await page.context().close();
  return { firstPage: median(times), fetched, share: fetched / size };
}

const run = await start();
try {
  const account = await control("accounts");
  const big = pdf(kPages, Math.floor(kSize / kPages));
  const small = pdf(1, Math.floor(kSize / kPages));
  const bigNode = await put(account, "large.pdf", big);
  const smallNode = await put(account, "small.pdf", small);
  const one = await measure(run.browser, account, smallNode, small.length);
  const many = await measure(run.browser, account, bigNode, big.length);
  const ratio = many.firstPage / Math.max(one.firstPage, 1);
  console.log(`pdf one page (${(small.length / 1024).toFixed(0)} KB): first page after ${one.firstPage} ms`);
  console.log(`pdf ${kPages} pages (${(big.length / 1048576).toFixed(1)} MB): first page after ${many.firstPage} ms, ${(many.fetched / 1024).toFixed(0)} KB fetched before it (${(many.share * 100).toFixed(2)}%, target ≤ ${kShareOfBytes * 100}%)`);
  console.log(`first-page ratio ${ratio.toFixed(2)}x (target ≤ ${kRatio}x)`);
  process.exitCode = many.share <= kShareOfBytes && ratio <= kRatio ? 0 : 1;
} finally {
  await run.stop();
  await vite.close();
}
