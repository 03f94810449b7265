// Work under way: a spinner when its length is unknown, a bar when the
// share done is known (0 to 100). Both are named by their label.
import { Label, ProgressBar } from "react-aria-components";

export function Spinner({ label, size = 20 }: { label: string; size?: number }) {
  return (
    <ProgressBar aria-label={label} isIndeterminate className="kit-spinner" style={{ inlineSize: size, blockSize: size }}>
      <svg viewBox="0 0 24 24" aria-hidden className="kit-spinner-svg">
        <circle cx="12" cy="12" r="9" fill="none" strokeWidth="3" className="kit-spinner-track" />
        <circle cx="12" cy="12" r="9" fill="none" strokeWidth="3" strokeDasharray="42 100" strokeLinecap="round" className="kit-spinner-arc" />
      </svg>
    </ProgressBar>
  );
}

export function Progress({ label, value }: { label: string; value: number }) {
  return (
    <ProgressBar value={value} className="kit-progress">
      {({ percentage, valueText }) => (
        <>
          <div className="kit-progress-head">
            <Label>{label}</Label>
            <span>{valueText}</span>
          </div>
          <div className="kit-progress-track">
            <div className="kit-progress-fill" style={{ inlineSize: `${percentage ?? 0}%` }} />
          </div>
        </>
      )}
    </ProgressBar>
  );
}
