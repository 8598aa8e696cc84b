// @vitest-environment node
import { describe, expect, it } from "vitest";
import * as m from "./messages";

describe("annotation messages are written with their keys in wire order", () => {
  const cases: [string, string, string][] = [
    [
      "pen start",
      m.drawStart("#ff0000", 0.003, 1, 0.5, 0.5),
      '{"type":"draw","action":"start","color":"#ff0000","width":0.003,"opacity":1,"x":0.5,"y":0.5}',
    ],
    [
      "highlighter start",
      m.drawStart("#facc15", 0.02, 0.4, 0, 1),
      '{"type":"draw","action":"start","color":"#facc15","width":0.02,"opacity":0.4,"x":0,"y":1}',
    ],
    ["move", m.drawMove(0.5, 0.25), '{"type":"draw","action":"move","x":0.5,"y":0.25}'],
    ["end", m.drawEnd(), '{"type":"draw","action":"end"}'],
    [
      "erase",
      m.drawErase(0.125, 0.75),
      '{"type":"draw","action":"erase","x":0.125,"y":0.75,"width":0.03}',
    ],
    ["clear", m.drawClear(), '{"type":"draw","action":"clear"}'],
    [
      "laser start",
      m.laserStart(0.1, 0.2),
      '{"type":"draw","action":"laserStart","x":0.1,"y":0.2}',
    ],
    ["laser move", m.laserMove(1, 0), '{"type":"draw","action":"laserMove","x":1,"y":0}'],
    ["laser end", m.laserEnd(), '{"type":"draw","action":"laserEnd"}'],
    [
      "spotlight",
      m.spotlightShow(0.5, 0.25, 0.12),
      '{"type":"spotlight","x":0.5,"y":0.25,"radius":0.12,"visible":true}',
    ],
    ["spotlight hidden", m.spotlightHide(), '{"type":"spotlight","visible":false}'],
    ["zoom", m.zoomShow(0.25, 0.5), '{"type":"zoom","x":0.25,"y":0.5,"scale":2.5,"visible":true}'],
    ["zoom hidden", m.zoomHide(), '{"type":"zoom","visible":false}'],
  ];
  it.each(cases)("%s", (_name, text, expected) => {
    expect(text).toBe(expected);
  });

  it("writes a colour with quotes or backslashes as valid JSON", () => {
    const text = m.drawStart('a"b\\c', 0.003, 1, 0, 0);
    expect(JSON.parse(text).color).toBe('a"b\\c');
  });

  it("gives broadcast_cursor its arguments, hidden at the origin", () => {
    expect(m.cursorShow(0.25, 0.75)).toEqual({ x: 0.25, y: 0.75, visible: true });
    expect(m.cursorHide()).toEqual({ x: 0, y: 0, visible: false });
  });
});
