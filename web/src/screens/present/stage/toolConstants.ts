// Sizes and looks of the annotation tools. Widths and radii are fractions of the width of the
// surface they are drawn on, so the presenter's stage and every viewer draw the same shapes at
// their own size.

export const PEN_WIDTH = 0.003;
export const HIGHLIGHTER_WIDTH = 0.02;
export const HIGHLIGHTER_OPACITY = 0.4;
export const ERASER_RADIUS = 0.015;
/** Sent to the viewers as the eraser's diameter. */
export const ERASER_DIAMETER = ERASER_RADIUS * 2;
export const LASER_TRAIL_WIDTH = 0.003;
export const LASER_COLOR = "rgba(255,50,50,1)";
export const ZOOM_SCALE = 2.5;
/** Spotlight radius by the store's `spotlightSize` (0, 1 or 2). */
export const SPOTLIGHT_RADII = [0.07, 0.12, 0.2] as const;
