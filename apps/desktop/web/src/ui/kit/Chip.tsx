// A short status label in a tone.
import type { ReactNode } from "react";
import type { Tone } from "./tone";

export function Chip({ tone = "neutral", children }: { tone?: Tone; children: ReactNode }) {
  return <span className="kit-chip" data-tone={tone}>{children}</span>;
}
