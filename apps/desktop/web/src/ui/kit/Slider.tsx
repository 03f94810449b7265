// A value picked along a track, with its label and the value shown beside
// it in the language's digits (`formatOptions`, for a percent or a unit).
// The arrow keys step it in the direction they point: in right to left,
// the left arrow raises the value, as the track fills from the right.
import { Label, Slider as AriaSlider, SliderOutput, SliderThumb, SliderTrack, type SliderProps as AriaSliderProps } from "react-aria-components";

export interface SliderProps extends Omit<AriaSliderProps<number>, "className" | "children"> {
  label: string;
}

export function Slider({ label, ...rest }: SliderProps) {
  return (
    <AriaSlider {...rest} className="kit-slider">
      <div className="kit-slider-head">
        <Label className="kit-label">{label}</Label>
        <SliderOutput className="kit-slider-output" />
      </div>
      <SliderTrack className="kit-slider-track">
        {({ state }) => (
          <>
            <span className="kit-slider-rail" aria-hidden />
            <span className="kit-slider-fill" aria-hidden style={{ insetInlineStart: 0, inlineSize: `${state.getThumbPercent(0) * 100}%` }} />
            <SliderThumb className="kit-slider-thumb" />
          </>
        )}
      </SliderTrack>
    </AriaSlider>
  );
}
