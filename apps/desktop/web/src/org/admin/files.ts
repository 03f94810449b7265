// Names of the files the organization screens save; the save itself is the
// downloads' own.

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

export { saveBlob } from "../../upload/download";
