export interface BlockRef {
  hash: string;
  offset: number;
  size: number;
}

export interface ChunkedFile {
  contentHash: string;
  size: number;
  blocks: BlockRef[];
}

export interface Core {
  chunkReader(readInto: (view: Uint8Array) => number): ChunkedFile;
  chunkBlob(blob: Blob): Promise<ChunkedFile>;
  coreVersion(): string;
}

export function loadCore(module: WebAssembly.Module): Core;
