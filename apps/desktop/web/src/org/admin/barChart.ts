// The layout of a report's horizontal bar chart: one bar a row, the longest
// as wide as the chart, drawn from the reading side (the right in Arabic).
// Values that are not finite or below zero draw as empty bars.
export interface BarRow { key: string; label: string; value: number }
export interface Bar extends BarRow { x: number; y: number; width: number }

export interface BarLayout { width: number; barHeight: number; gap: number; rtl: boolean }

export function layoutBars(rows: readonly BarRow[], layout: BarLayout): { bars: Bar[]; height: number } {
  const shown = (v: number) => (Number.isFinite(v) && v > 0 ? v : 0);
  const max = rows.reduce((m, r) => Math.max(m, shown(r.value)), 0);
  const step = layout.barHeight + layout.gap;
  const bars = rows.map((r, i) => {
    const width = max === 0 ? 0 : Math.round((shown(r.value) / max) * layout.width * 10) / 10;
    return { ...r, width, x: layout.rtl ? layout.width - width : 0, y: i * step };
  });
  return { bars, height: Math.max(0, rows.length * step - layout.gap) };
}
