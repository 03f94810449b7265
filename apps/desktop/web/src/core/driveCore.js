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

  // Chunks what `readInto(view)` yields: it fills the start of the byte view
  // and returns how many bytes it wrote, 0 at the end.
  function chunkReader(readInto) {
    if (instance === null) fresh();
    read = readInto;
    blocks = [];
    failure = "";
    let status;
    try {
      status = instance.exports.drive_chunk();
    } catch (e) {
      instance = null;
      throw e;
    } finally {
      read = null;
    }
    const e = instance.exports;
    if (status !== 0) throw new Error(text(e.drive_error_text(), e.drive_error_size()));
    const size = e.drive_file_size();
    const last = blocks[blocks.length - 1];
    if (size >= kMaxSafe || (last && last.offset + last.size >= kMaxSafe)) throw new Error("file too large: 2^53 bytes or more");
    const result = { contentHash: text(e.drive_file_hash(), 64), size, blocks };
    blocks = [];
    return result;
  }

  function chunkBlob(blob) {
    if (blob.size >= kMaxSafe) throw new Error("file too large: 2^53 bytes or more");
    const reader = new FileReaderSync();
    let position = 0;
    return chunkReader((view) => {
      const end = Math.min(blob.size, position + view.length);
      if (end <= position) return 0;
      const bytes = new Uint8Array(reader.readAsArrayBuffer(blob.slice(position, end)));
      view.set(bytes);
      position += bytes.length;
      return bytes.length;
    });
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
