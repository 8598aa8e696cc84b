import { Icon } from "@/components/ui/icon";
import { ToolFace } from "@/components/ToolFace";
import { useAppStore, type AnnotationTool } from "@/store/useAppStore";
import { ColorPalette } from "./ColorPalette";
import type { ImageSlot } from "./imageSlots";
import { HIGHLIGHTER_KEY } from "./keyboardMap";
import { clearAnnotations, selectTool, toggleLaser, toggleZoom } from "./toolActions";
import { ToolbarButton, ToolbarRule, type ToolTint } from "./ToolbarButton";

export interface PresenterToolbarProps {
  showThumbnails: boolean;
  onToggleThumbnails: () => void;
  zenMode: boolean;
  onToggleZen: () => void;
  paletteOpen: boolean;
  onTogglePalette: () => void;
  onClosePalette: () => void;
  /** The image slots of the current slide, in the order the stage frame reported them. */
  slideSlots: readonly ImageSlot[];
  onSlotClick: (slotId: string) => void;
}

interface ToolButtonSpec {
  tool: AnnotationTool;
  icon: string;
  hotkey: string;
  title: string;
  tint: ToolTint;
  onClick: () => void;
}

const LASER: ToolButtonSpec = {
  tool: "laser",
  icon: "highlight",
  hotkey: "l",
  title: "Laser pointer (L)",
  tint: "red",
  onClick: toggleLaser,
};
const PEN: ToolButtonSpec = {
  tool: "pen",
  icon: "edit",
  hotkey: "p",
  title: "Pen (P)",
  tint: "blue",
  onClick: () => selectTool("pen"),
};
const HIGHLIGHTER: ToolButtonSpec = {
  tool: "highlighter",
  icon: "border_color",
  hotkey: HIGHLIGHTER_KEY,
  title: `Highlighter (${HIGHLIGHTER_KEY.toUpperCase()})`,
  tint: "yellow",
  onClick: () => selectTool("highlighter"),
};
const ERASER: ToolButtonSpec = {
  tool: "eraser",
  icon: "auto_fix_normal",
  hotkey: "e",
  title: "Eraser (E)",
  tint: "purple",
  onClick: () => selectTool("eraser"),
};
const SPOTLIGHT: ToolButtonSpec = {
  tool: "spotlight",
  icon: "flashlight_on",
  hotkey: "s",
  title: "Spotlight (S)",
  tint: "amber",
  onClick: () => selectTool("spotlight"),
};
const ZOOM: ToolButtonSpec = {
  tool: "zoom",
  icon: "zoom_in",
  hotkey: "z",
  title: "Zoom (Z) — click slide to zoom, Z/Esc to reset",
  tint: "cyan",
  onClick: toggleZoom,
};

function ToolButton({ spec }: { spec: ToolButtonSpec }) {
  const active = useAppStore(
    (state) => state.laserPointerEnabled && state.currentTool === spec.tool,
  );
  return (
    <ToolbarButton
      title={spec.title}
      tint={active ? spec.tint : undefined}
      pressed={active}
      onClick={spec.onClick}
    >
      <ToolFace icon={spec.icon} hotkey={spec.hotkey} />
    </ToolbarButton>
  );
}

/** The row under the stage: panels, navigation, tools, clear and the current slide's slots. */
export function PresenterToolbar({
  showThumbnails,
  onToggleThumbnails,
  zenMode,
  onToggleZen,
  paletteOpen,
  onTogglePalette,
  onClosePalette,
  slideSlots,
  onSlotClick,
}: PresenterToolbarProps) {
  const currentSlide = useAppStore((state) => state.presentation.currentSlide);
  const slideCount = useAppStore((state) => state.presentation.slideCount);
  const toolColor = useAppStore((state) => state.toolColor);
  const store = useAppStore.getState;

  return (
    <div
      role="toolbar"
      aria-label="Presenter tools"
      className="card-panel mx-auto flex shrink-0 flex-wrap items-center justify-center gap-0.5 rounded-xl px-1.5 py-1.5"
    >
      <ToolbarButton
        title="Toggle slide panel"
        tint={showThumbnails ? "brand" : undefined}
        pressed={showThumbnails}
        onClick={onToggleThumbnails}
      >
        <ToolFace icon="view_sidebar" />
      </ToolbarButton>
      <ToolbarButton
        title={zenMode ? "Exit zen mode" : "Zen mode — hide notes panel"}
        tint={zenMode ? "brand" : undefined}
        pressed={zenMode}
        onClick={onToggleZen}
      >
        <ToolFace icon="spa" />
      </ToolbarButton>
      <ToolbarRule />
      <ToolbarButton title="First slide (Home)" onClick={() => void store().firstSlide()}>
        <ToolFace icon="first_page" />
      </ToolbarButton>
      <ToolbarButton title="Previous slide" onClick={() => void store().prevSlide()}>
        <ToolFace icon="chevron_left" />
      </ToolbarButton>
      <span
        data-slot="slide-position"
        className="min-w-[60px] text-center text-sm font-semibold tabular-nums"
      >
        {currentSlide + 1} / {slideCount === 0 ? "—" : slideCount}
      </span>
      <ToolbarButton title="Next slide" onClick={() => void store().nextSlide()}>
        <ToolFace icon="chevron_right" />
      </ToolbarButton>
      <ToolbarButton title="Last slide (End)" onClick={() => void store().lastSlide()}>
        <ToolFace icon="last_page" />
      </ToolbarButton>
      <ToolbarRule />
      <ToolButton spec={LASER} />
      <ToolButton spec={PEN} />
      <ToolButton spec={HIGHLIGHTER} />
      <div className="relative">
        <ToolbarButton title="Color picker" onClick={onTogglePalette}>
          <span
            data-slot="color-swatch"
            className="size-4 rounded-full border border-white/30"
            style={{ backgroundColor: toolColor }}
          />
        </ToolbarButton>
        {paletteOpen && <ColorPalette onClose={onClosePalette} />}
      </div>
      <ToolButton spec={ERASER} />
      <ToolbarRule />
      <ToolButton spec={SPOTLIGHT} />
      <ToolButton spec={ZOOM} />
      <ToolbarRule />
      <ToolbarButton title="Clear annotations (C)" onClick={clearAnnotations}>
        <ToolFace icon="delete_sweep" hotkey="c" />
      </ToolbarButton>
      {slideSlots.length > 0 && (
        <>
          <ToolbarRule />
          {/* A deck declares as many slots as it likes: they scroll in a strip of at most five
              buttons, in what room the row has left, so that the slide and the other tools
              keep theirs. */}
          <div
            role="group"
            aria-label="Image slots"
            data-slot="image-slots"
            className="flex max-w-[188px] min-w-9 flex-[1_1_36px] items-center gap-0.5 overflow-x-auto overscroll-contain [scrollbar-width:thin] *:shrink-0"
          >
            {slideSlots.map((slot) =>
              slot.hasImage ? (
                <ToolbarButton
                  key={slot.id}
                  title={`Replace image "${slot.id}"`}
                  onClick={() => onSlotClick(slot.id)}
                >
                  <Icon name="image" className="text-base" />
                </ToolbarButton>
              ) : (
                <ToolbarButton
                  key={slot.id}
                  title={`Upload image "${slot.id}"`}
                  tint="emerald"
                  onClick={() => onSlotClick(slot.id)}
                >
                  <Icon name="add_photo_alternate" className="text-base" />
                </ToolbarButton>
              ),
            )}
          </div>
        </>
      )}
    </div>
  );
}
