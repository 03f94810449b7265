// The allowed-extension list of a file request: what a typed extension must
// look like, the entry box's splitting, the preset groups and the
// extensions that are always refused. Pure; any thread.
export const kMaxTypes = 50;

export const kPresets = {
  pdf: ["pdf"],
  documents: ["doc", "docx", "odt", "rtf", "txt", "md", "pages"],
  spreadsheets: ["xls", "xlsx", "ods", "csv", "numbers"],
  presentations: ["ppt", "pptx", "odp", "key"],
  images: ["jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "tif", "tiff", "svg"],
  video: ["mp4", "mov", "mkv", "avi", "webm", "m4v"],
  audio: ["mp3", "wav", "m4a", "aac", "flac", "ogg"],
  archives: ["zip", "rar", "7z", "tar", "gz"],
} as const;
export type Preset = keyof typeof kPresets;

export const kRefusedTypes: ReadonlySet<string> = new Set([
  "apk", "app", "bat", "cmd", "com", "cpl", "deb", "dll", "dmg", "exe", "hta", "jar", "js", "jse", "lnk", "msi", "pif",
  "pkg", "ps1", "psm1", "reg", "rpm", "scr", "sh", "sys", "vbe", "vbs", "wsf", "wsh",
]);

// The extension as stored (leading dots dropped, lower case), or null when
// it is not 1 to 10 letters or digits.
export function normalizeExtension(raw: string): string | null {
  const ext = raw.trim().replace(/^\.+/, "").toLowerCase();
  return /^[a-z0-9]{1,10}$/.test(ext) ? ext : null;
}

export interface TypesEntry {
  types: string[];
  added: string[];
  refused: string[];
  invalid: string[];
  // Extensions left out because the list was full.
  overflow: string[];
}

export function addTypes(current: readonly string[], text: string): TypesEntry {
  const out: TypesEntry = { types: [...current], added: [], refused: [], invalid: [], overflow: [] };
  for (const word of text.split(/[\s,،;]+/u)) {
    if (word === "") continue;
    const ext = normalizeExtension(word);
    if (ext === null) out.invalid.push(word);
    else if (kRefusedTypes.has(ext)) {
      if (!out.refused.includes(ext)) out.refused.push(ext);
    } else if (out.types.includes(ext)) continue;
    else if (out.types.length >= kMaxTypes) out.overflow.push(ext);
    else {
      out.types.push(ext);
      out.added.push(ext);
    }
  }
  return out;
}

export function presetActive(types: readonly string[], preset: Preset): boolean {
  return kPresets[preset].every((e) => types.includes(e));
}

// Removes the whole group when every member is listed, else adds the
// missing ones (up to the list's limit).
export function togglePreset(types: readonly string[], preset: Preset): string[] {
  const group: readonly string[] = kPresets[preset];
  if (presetActive(types, preset)) return types.filter((e) => !group.includes(e));
  return addTypes(types, group.join(" ")).types;
}
