import { ToolIcon } from "@/components/ui/tool-icon";
import { useAppStore } from "@/store/useAppStore";

export interface ToolFaceProps {
  icon: string;
  hotkey?: string;
}

/** A tool button's face as the application shows it: the hotkey while Control is held. */
export function ToolFace({ icon, hotkey }: ToolFaceProps) {
  const showHotkeys = useAppStore((state) => state.showHotkeys);
  return <ToolIcon icon={icon} hotkey={hotkey} showHotkey={showHotkeys} />;
}
