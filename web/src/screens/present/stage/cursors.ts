// The overlay's pointer for each tool. The drawing tools get small pictures of their own, drawn
// here as inline SVG so that no file has to be served for them; each names the point of the
// picture that touches the slide.
import type { AnnotationTool } from "@/store/useAppStore";

const OUTLINE = 'stroke="#222" stroke-width="1.2" stroke-linejoin="round"';

function svg(body: string): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">${body}</svg>`;
}

// Each picture is drawn along the x axis from its working end at the origin, then turned up to
// the right by 45 degrees around the hot spot.

/** A white pencil with a brand-green tip and a grey end. */
export const PEN_CURSOR_SVG = svg(
  `<g transform="translate(6 26) rotate(-45)" ${OUTLINE}>` +
    `<path d="M0 0 L7 -3 L7 3 Z" fill="#9FFF24"/>` +
    `<rect x="7" y="-3" width="16" height="6" fill="#FFFFFF"/>` +
    `<rect x="23" y="-3" width="5" height="6" rx="1" fill="#9E9E9E"/>` +
    `</g>`,
);

/** A translucent yellow marker with a solid yellow tip, a grey foot and an amber cap. */
export const HIGHLIGHTER_CURSOR_SVG = svg(
  `<g transform="translate(5 28) rotate(-45)" ${OUTLINE}>` +
    `<path d="M0 -2 L5 -4 L5 4 L0 2 Z" fill="#FFEB3B"/>` +
    `<rect x="5" y="-5" width="3" height="10" fill="#9E9E9E"/>` +
    `<rect x="8" y="-5" width="14" height="10" fill="#FFEB3B" fill-opacity="0.6"/>` +
    `<rect x="22" y="-5" width="6" height="10" rx="1.5" fill="#F9A825"/>` +
    `</g>`,
);

/** A white block with a pink band, turned by -45 degrees. */
export const ERASER_CURSOR_SVG = svg(
  `<g transform="translate(8 24) rotate(-45)" ${OUTLINE}>` +
    `<rect x="0" y="-6" width="20" height="12" rx="2" fill="#FFFFFF"/>` +
    `<rect x="6" y="-6" width="5" height="12" fill="#FF8A80"/>` +
    `</g>`,
);

function pictureCursor(svgText: string, hotX: number, hotY: number): string {
  return `url("data:image/svg+xml,${encodeURIComponent(svgText)}") ${hotX} ${hotY}, crosshair`;
}

const CURSORS: Record<AnnotationTool, string> = {
  // The dot and the spotlight stand for the pointer themselves.
  laser: "none",
  spotlight: "none",
  zoom: "zoom-in",
  pen: pictureCursor(PEN_CURSOR_SVG, 6, 26),
  highlighter: pictureCursor(HIGHLIGHTER_CURSOR_SVG, 5, 28),
  eraser: pictureCursor(ERASER_CURSOR_SVG, 8, 24),
};

/** The CSS cursor of the tool overlay for a tool. */
export function toolCursor(tool: AnnotationTool): string {
  return CURSORS[tool];
}
