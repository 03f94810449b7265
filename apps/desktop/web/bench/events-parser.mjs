// The notification stream's event reader against a plain split of the same
// bytes into lines, on 10 MiB of events (comments, ids, multi-line data, CR
// LF line ends) fed in 16 KiB chunks, in one run. Target: the reader takes
// at most 3 times as long as the split.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import ts from "typescript";

const here = import.meta.dirname;
const kBytes = 10 << 20;
const kChunk = 16 << 10;
const kRatio = 3;
const kRounds = 5;

// The reader is TypeScript; Node takes it once transpiled.
const source = readFileSync(resolve(here, "../src/notifications/events.ts"), "utf8");
const js = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText;
const { createEventParser } = await import(`data:text/javascript;base64,${Buffer.from(js).toString("base64")}`);

function corpus() {
  const parts = [];
  let size = 0;
  for (let i = 0; size < kBytes; i++) {
    const record = JSON.stringify({ id: `n-${i}`, type: "share_received", title: `Item ${i} was shared with you`, read: false });
    const text = i % 7 === 0
      ? `: keep-alive\r\nid: ${i}\r\nevent: notification\r\ndata: ${record}\r\ndata: second line\r\n\r\n`
      : `id: ${i}\r\nevent: notification\r\ndata: ${record}\r\n\r\n`;
    parts.push(text);
    size += text.length;
  }
  return new TextEncoder().encode(parts.join(""));
}

const bytes = corpus();
const chunks = [];
for (let at = 0; at < bytes.length; at += kChunk) chunks.push(bytes.subarray(at, at + kChunk));

function parse() {
  let events = 0;
  const parser = createEventParser(() => { events++; });
  for (const c of chunks) parser.push(c);
  return events;
}

// The baseline: decode the same chunks and split them into lines.
function split() {
  const decoder = new TextDecoder();
  let rest = "";
  let lines = 0;
  for (const c of chunks) {
    const parts = (rest + decoder.decode(c, { stream: true })).split(/\r\n|\r|\n/);
    rest = parts.pop();
    lines += parts.length;
  }
  return lines;
}

const time = (fn) => {
  const start = process.hrtime.bigint();
  const n = fn();
  return { n, ms: Number(process.hrtime.bigint() - start) / 1e6 };
};

parse();
split(); // warms both
const parsed = [];
const lines = [];
for (let i = 0; i < kRounds; i++) {
  parsed.push(time(parse));
  lines.push(time(split));
}
const best = (runs) => Math.min(...runs.map((r) => r.ms));
const ratio = best(parsed) / best(lines);
const mib = bytes.length / (1 << 20);
console.log(`events parser: ${mib.toFixed(1)} MiB, ${parsed[0].n} events in ${best(parsed).toFixed(0)} ms (${(mib / (best(parsed) / 1000)).toFixed(0)} MiB/s); `
  + `line split ${lines[0].n} lines in ${best(lines).toFixed(0)} ms; ${ratio.toFixed(2)}× (target ≤ ${kRatio}×)`);
process.exitCode = ratio <= kRatio ? 0 : 1;
