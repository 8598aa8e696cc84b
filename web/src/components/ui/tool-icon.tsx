import { Icon } from "./icon";

export interface ToolIconProps {
  icon: string;
  hotkey?: string;
  /** Whether hotkeys are being shown (while Control is held). */
  showHotkey?: boolean;
}

/** The face of a tool button: its icon, or its hotkey's letter while hotkeys are shown. */
export function ToolIcon({ icon, hotkey, showHotkey = false }: ToolIconProps) {
  if (showHotkey && hotkey) {
    return (
      <span
        data-slot="tool-hotkey"
        className="inline-flex size-5 items-center justify-center rounded border border-current/30 text-[11px] leading-none font-semibold"
      >
        {hotkey.toUpperCase()}
      </span>
    );
  }
  return <Icon name={icon} className="text-base" />;
}
