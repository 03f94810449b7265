// Names of the files the organization screens save, and the save itself:
// a Blob handed to the browser's save mechanism under a given name.

// The local calendar day as YYYY-MM-DD.
export function dayStamp(at: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

export function reportFileName(report: string, at: Date): string {
  return `${report}-report-${dayStamp(at)}.csv`;
}

export function auditFileName(format: "csv" | "jsonl", at: Date): string {
  return `audit-log-${dayStamp(at)}.${format}`;
}

const kReleaseMs = 60_000;

export function saveBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.style.display = "none";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), kReleaseMs);
}
