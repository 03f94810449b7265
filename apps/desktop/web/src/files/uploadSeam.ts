// The seam to the page's upload of one file (the chunker's work). Editors
// and the merge editor save through it; they are offered only once an
// uploader is installed.
export interface UploadRequest {
  namespaceId: string;
  file: File;
  parentId: string;
  targetId?: string;
  baseRevisionId?: string;
}
export type Uploader = (request: UploadRequest) => Promise<{ revisionId?: string }>;

let uploader: Uploader | null = null;

export function installUploader(next: Uploader | null): void {
  uploader = next;
}

export function hasUploader(): boolean {
  return uploader !== null;
}

export function upload(request: UploadRequest): Promise<{ revisionId?: string }> {
  if (!uploader) return Promise.reject(new Error("no uploader"));
  return uploader(request);
}
