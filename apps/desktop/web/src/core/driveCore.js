// Loader of the engine's chunker module (drive_core.wasm). Plain JavaScript
// so that Node runs the same file as the page's worker.
//
// The module reads its input through the import host.read and reports each
// block through host.block; it answers with its exports drive_*. A read that
// throws becomes the module's io error; an instance that traps (it ran out
// of its fixed memory) is dropped and the next call makes a fresh one.
// One call at a time per core: the module holds its last result.

const kMaxSafe = 2 ** 53;
const kNoSys = 52; // WASI's ENOSYS, for the few WASI calls libc++ links in

export function loadCore(module) {
  let instance = null;
  let read = null;
  let failure = "";
  let blocks = [];
  const text = (ptr, size) => new TextDecoder().decode(new Uint8Array(instance.exports.memory.buffer, ptr, size));

  const host = {
    read(ptr, cap) {
      try {
        const view = new Uint8Array(instance.exports.memory.buffer, ptr, cap);
        const n = read(view);
        if (!Number.isInteger(n) || n < 0 || n > cap) throw new Error(`read returned ${n}`);
        return n;
      } catch (e) {
        failure = e instanceof Error ? e.message : String(e);
        return -1;
      }
    },
    read_error(ptr, cap) {
      const bytes = new TextEncoder().encode(failure).subarray(0, cap);
      new Uint8Array(instance.exports.memory.buffer, ptr, bytes.length).set(bytes);
      return bytes.length;
    },
    block(offset, size, hex) {
      blocks.push({ hash: text(hex, 64), offset, size });
    },
  };
  const wasi = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.module === "wasi_snapshot_preview1") wasi[imp.name] = () => kNoSys;
  }

  function fresh() {
    instance = new WebAssembly.Instance(module, { host, wasi_snapshot_preview1: wasi });
    instance.exports._initialize();
  }
  fresh();

  function cstring(ptr) {
    const mem = new Uint8Array(instance.exports.memory.buffer);
    let end = ptr;
    while (mem[end] !== 0) end++;
    return text(ptr, end - ptr);
  }

  function begin(readInto) {
    if (instance === null) fresh();
    read = readInto;
    blocks = [];
    failure = "";
  }

  // One export call of the module; a trap drops the instance.
  function call(name) {
    try {
      return instance.exports[name]();
    } catch (e) {
      instance = null;
      throw e;
    }
  }

  function failed() {
    const e = instance.exports;
    return new Error(text(e.drive_error_text(), e.drive_error_size()));
  }

  function result() {
    const e = instance.exports;
    const size = e.drive_file_size();
    const last = blocks[blocks.length - 1];
    if (size >= kMaxSafe || (last && last.offset + last.size >= kMaxSafe)) throw new Error("file too large: 2^53 bytes or more");
    const out = { contentHash: text(e.drive_file_hash(), 64), size, blocks };
    blocks = [];
    return out;
  }

  // Chunks what `readInto(view)` yields: it fills the start of the byte view
  // and returns how many bytes it wrote, 0 at the end.
  function chunkReader(readInto) {
    begin(readInto);
    try {
      if (call("drive_chunk_start") !== 0) throw failed();
      for (;;) {
        const status = call("drive_chunk_step");
        if (status === 1) return result();
        if (status !== 0) throw failed();
      }
    } finally {
      read = null;
    }
  }

  // Chunks a Blob read through its stream. Each module call reads at most
  // one maximum block, so the input is topped up to that much (or the end)
  // before every call; reads stay asynchronous and no more than a few
  // blocks of the file are held at once.
  async function chunkBlob(blob) {
    if (blob.size >= kMaxSafe) throw new Error("file too large: 2^53 bytes or more");
    const input = blobInput(blob);
    begin((view) => input.take(view));
    try {
      await input.topUp();
      if (call("drive_chunk_start") !== 0) throw failed();
      for (;;) {
        await input.topUp();
        const status = call("drive_chunk_step");
        if (status === 1) return result();
        if (status !== 0) throw failed();
      }
    } finally {
      read = null;
      input.cancel();
    }
  }

  return {
    chunkReader,
    chunkBlob,
    coreVersion() {
      if (instance === null) fresh();
      return cstring(instance.exports.drive_core_version());
    },
  };
}

// What the module reads per call, at most: one maximum block (4 MiB).
const kStepBytes = 4 * 1024 * 1024;
// The staging buffer: the step's block plus room for the stream's reads.
const kStageBytes = 3 * kStepBytes;

// A Blob's bytes through its stream into one reused staging buffer: a
// "byob" reader reads straight into it, where the browser has one, else
// the default reader's chunks are copied in. Reading in fresh buffers
// (slice + arrayBuffer, FileReaderSync) costs an allocation per read and
// was several times slower than the chunking itself.
function blobInput(blob) {
  const stream = blob.stream();
  let byob = null;
  try {
    byob = stream.getReader({ mode: "byob" });
  } catch {
    // no byte streams here
  }
  const reader = byob ?? stream.getReader();
  let stage = new Uint8Array(kStageBytes);
  let head = 0;
  let tail = 0;
  let ended = false;
  let error = null;
  let pending = null; // a default reader's chunk not yet copied in whole

  async function readMore() {
    if (byob) {
      const { done, value } = await byob.read(new Uint8Array(stage.buffer, tail, stage.length - tail));
      if (done) ended = true;
      if (value) {
        stage = new Uint8Array(value.buffer); // the read hands the buffer back
        tail += value.length;
      }
      return;
    }
    if (!pending || pending.length === 0) {
      const { done, value } = await reader.read();
      if (done) {
        ended = true;
        return;
      }
      pending = value;
    }
    const n = Math.min(pending.length, stage.length - tail);
    stage.set(pending.subarray(0, n), tail);
    pending = pending.subarray(n);
    tail += n;
  }

  return {
    async topUp() {
      if (tail - head >= kStepBytes || ended) return;
      stage.copyWithin(0, head, tail);
      tail -= head;
      head = 0;
      try {
        while (tail < kStepBytes && !ended) await readMore();
      } catch (e) {
        // Given to the module as its read's failure once the bytes before it are taken.
        error = e;
        ended = true;
      }
    },
    take(view) {
      if (head === tail && error) throw error;
      const n = Math.min(view.length, tail - head);
      view.set(stage.subarray(head, head + n));
      head += n;
      return n;
    },
    cancel() {
      void reader.cancel().catch(() => undefined);
    },
  };
}
