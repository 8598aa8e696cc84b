import { useAppStore } from "@/store/useAppStore";
import { Icon } from "./icon";

export interface ToolIconProps {
  icon: string;
  hotkey?: string;
}

/** The face of a tool button: its icon, or its hotkey's letter while Control is held. */
export function ToolIcon({ icon, hotkey }: ToolIconProps) {
  const showHotkeys = useAppStore((state) => state.showHotkeys);
  if (showHotkeys && hotkey) {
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
