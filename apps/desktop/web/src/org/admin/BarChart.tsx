// A report's horizontal bar chart in plain SVG: each row's label and value
// above its bar, drawn from the reading side.
import { useTranslation } from "react-i18next";
import { layoutBars, type BarRow } from "./barChart";

const kWidth = 480;
const kBar = 12;
const kLabel = 16;
const kGap = 8;

export function BarChart({ title, rows, format }: { title: string; rows: readonly BarRow[]; format: (value: number) => string }) {
  const { i18n } = useTranslation();
  const rtl = i18n.dir(i18n.language) === "rtl";
  const { bars, height } = layoutBars(rows, { width: kWidth, barHeight: kLabel + kBar, gap: kGap, rtl });
  if (bars.length === 0) return null;
  // A label starts at the reading side: with direction rtl, "start" is the
  // text's right end.
  const start = rtl ? kWidth : 0;
  return (
    <svg role="img" aria-label={title} viewBox={`0 0 ${kWidth} ${height}`} width="100%" className="report-chart" data-testid="report-chart">
      {bars.map((b) => (
        <g key={b.key} data-bar={b.key} data-width={b.width}>
          <title>{`${b.label}: ${format(b.value)}`}</title>
          <text x={start} y={b.y + kLabel - 4} textAnchor="start" fontSize="12" fill="currentColor" direction={rtl ? "rtl" : "ltr"}>
            {`${b.label} · ${format(b.value)}`}
          </text>
          <rect x={b.x} y={b.y + kLabel} width={b.width} height={kBar} rx="2" fill="var(--color-accent)" />
        </g>
      ))}
    </svg>
  );
}
