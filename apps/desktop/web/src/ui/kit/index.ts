// The page's UI kit: controls on React Aria Components, drawn with the
// design tokens (../tokens.css) and the styles in kit.css.
import "./kit.css";
import "./values.css";

export { Button, type ButtonProps, type ButtonVariant } from "./Button";
export { IconButton, type IconButtonProps } from "./IconButton";
export { Link, type LinkProps } from "./Link";
export { Menu, MenuItem, MenuSection, type MenuProps, type MenuItemProps, type MenuSectionProps } from "./Menu";
export { Popover, kEdgeGap, type PopoverProps } from "./Popover";
export { Dialog, type DialogProps } from "./Dialog";
export { Field, type FieldProps } from "./Field";
export { SearchField, type SearchFieldProps } from "./SearchField";
export { NumberField, type NumberFieldProps } from "./NumberField";
export { Slider, type SliderProps } from "./Slider";
export { DateField, DateTimeField, type DateFieldProps } from "./DateField";
export { Select, type SelectProps } from "./Select";
export { Switch, type SwitchProps } from "./Switch";
export { Checkbox, type CheckboxProps } from "./Checkbox";
export { RadioGroup, type RadioGroupProps } from "./RadioGroup";
export { FileButton, type FileButtonProps } from "./FileButton";
export { FilePicker, type FilePickerProps } from "./FilePicker";
export { Tabs, type TabsProps } from "./Tabs";
export { Chip } from "./Chip";
export { Banner, type BannerProps } from "./Banner";
export { EmptyState, type EmptyStateProps } from "./EmptyState";
export { Progress, Spinner } from "./Progress";
export { Tooltip, type TooltipProps } from "./Tooltip";
export { TruncatedText, type TruncatedTextProps } from "./TruncatedText";
export { ToastArea, makeToasts, showToast, toasts, kToastLeast, type ToastContentValue, type ToastList } from "./Toast";
export type { Tone } from "./tone";
export { DialogTrigger, TooltipTrigger } from "react-aria-components";
