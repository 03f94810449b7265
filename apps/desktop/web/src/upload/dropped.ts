// What a drop onto a folder view hands to the upload queue: the dropped
// files, without dropped folders (uploads carry files only, and a folder's
// entry cannot be read as a file). Pure; call it inside the drop handler,
// while the browser still lets the drop's items be read.

// The parts of a drop's `DataTransferItem` read here.
export interface DropItem {
  kind: string;
  getAsFile(): File | null;
  webkitGetAsEntry?: () => { isDirectory: boolean } | null;
}

export function droppedFiles(items: ArrayLike<DropItem>): File[] {
  const files: File[] = [];
  for (const item of Array.from(items)) {
    if (item.kind !== "file" || item.webkitGetAsEntry?.()?.isDirectory) continue;
    const file = item.getAsFile();
    if (file) files.push(file);
  }
  return files;
}
