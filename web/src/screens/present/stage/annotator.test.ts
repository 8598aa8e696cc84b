// @vitest-environment node
// What the viewers are sent for each gesture on the stage. The stage's own drawing is looked at
// in the browser tests; here no canvas is attached and only the messages count.
import { describe, expect, it } from "vitest";
import type { AnnotationTool } from "@/store/useAppStore";
import { StageAnnotator, type ToolSettings } from "./annotator";

// Pointer events name their pointer last; without one they come from pointer 1.
type Step =
  | ["down" | "move", number, number, number?]
  | ["up" | "leave", number?]
  | ["dblclick"]
  | ["wait", number]
  | ["set", Partial<ToolSettings>];

function run(tool: AnnotationTool, steps: Step[], start: Partial<ToolSettings> = {}) {
  let time = 1000;
  const sent: string[] = [];
  const annotator = new StageAnnotator({
    output: {
      draw: (text) => sent.push(text),
      cursor: ({ x, y, visible }) => sent.push(visible ? `cursor ${x} ${y}` : "cursor hidden"),
    },
    now: () => time,
    frames: { request: () => 1, cancel: () => {} },
  });
  let settings: ToolSettings = {
    enabled: true,
    tool,
    color: "#ff0000",
    spotlightSize: 1,
    ...start,
  };
  annotator.update(settings);
  for (const step of steps) {
    switch (step[0]) {
      case "down":
        annotator.pointerDown({ x: step[1], y: step[2] }, step[3]);
        break;
      case "move":
        annotator.pointerMove({ x: step[1], y: step[2] }, step[3]);
        break;
      case "up":
        annotator.pointerUp(step[1]);
        break;
      case "leave":
        annotator.pointerLeave(step[1]);
        break;
      case "dblclick":
        annotator.doubleClick();
        break;
      case "wait":
        time += step[1];
        break;
      case "set":
        settings = { ...settings, ...step[1] };
        annotator.update(settings);
        break;
    }
  }
  return sent;
}

/** Moves along y = 0.5 from x = 0.1 in steps of 0.01, `every` ms apart. */
function moves(count: number, every: number): Step[] {
  return Array.from({ length: count }, (_, i): Step[] => [
    ["wait", every],
    ["move", (11 + i) / 100, 0.5],
  ]).flat();
}

const penStart = '{"type":"draw","action":"start","color":"#ff0000","width":0.003,"opacity":1,';
const move = (x: number) => `{"type":"draw","action":"move","x":${x},"y":0.5}`;
const END = '{"type":"draw","action":"end"}';
const LASER_END = '{"type":"draw","action":"laserEnd"}';
const SPOT_HIDE = '{"type":"spotlight","visible":false}';
const ZOOM_AT = '{"type":"zoom","x":0.25,"y":0.5,"scale":2.5,"visible":true}';
const ZOOM_HIDE = '{"type":"zoom","visible":false}';

describe("pen, highlighter and eraser", () => {
  it("sends the stroke's first point with start and at most one move per 33 ms", () => {
    // 20 moves 10 ms apart: sent at 10, 50, 90, 130, 170 ms after the start; the last one, at
    // 200 ms, was held back by the throttle and goes out with the end.
    expect(run("pen", [["down", 0.1, 0.5], ...moves(20, 10), ["up"]])).toEqual([
      `${penStart}"x":0.1,"y":0.5}`,
      move(0.11),
      move(0.15),
      move(0.19),
      move(0.23),
      move(0.27),
      move(0.3),
      END,
    ]);
  });

  it.each<[string, AnnotationTool, Step[], string[]]>([
    [
      "the highlighter's held-back last point goes out before the end",
      "highlighter",
      [["down", 0.1, 0.5], ...moves(2, 10), ["up"]],
      [
        '{"type":"draw","action":"start","color":"#ff0000","width":0.02,"opacity":0.4,"x":0.1,"y":0.5}',
        move(0.11),
        move(0.12),
        END,
      ],
    ],
    [
      "the eraser's held-back last point goes out before the end",
      "eraser",
      [["down", 0.1, 0.5], ...moves(1, 10), ["up"]],
      [
        '{"type":"draw","action":"erase","x":0.1,"y":0.5,"width":0.03}',
        '{"type":"draw","action":"erase","x":0.11,"y":0.5,"width":0.03}',
        END,
      ],
    ],
    [
      "the pen's held-back last point goes out when it leaves the stage",
      "pen",
      [["down", 0.1, 0.5], ...moves(2, 10), ["leave"]],
      [`${penStart}"x":0.1,"y":0.5}`, move(0.11), move(0.12), END],
    ],
    [
      "no point is sent twice when the last move went out",
      "pen",
      [["down", 0.1, 0.5], ...moves(1, 40), ["up"]],
      [`${penStart}"x":0.1,"y":0.5}`, move(0.11), END],
    ],
  ])("%s", (_name, tool, steps, expected) => {
    expect(run(tool, steps)).toEqual(expected);
  });

  it("sends nothing for moves with the button up, and ends a stroke only once", () => {
    expect(run("pen", [["move", 0.2, 0.2], ["up"], ["down", 0.1, 0.5], ["up"], ["up"]])).toEqual([
      `${penStart}"x":0.1,"y":0.5}`,
      END,
    ]);
  });

  it("starts a highlighter stroke translucent, in the colour chosen since the last one", () => {
    const sent = run("highlighter", [
      ["down", 0.1, 0.5],
      ["up"],
      ["set", { color: "#22c55e" }],
      ["down", 0.3, 0.5],
      ["wait", 40],
      ["move", 0.4, 0.5],
      ["up"],
    ]);
    expect(sent).toEqual([
      '{"type":"draw","action":"start","color":"#ff0000","width":0.02,"opacity":0.4,"x":0.1,"y":0.5}',
      END,
      '{"type":"draw","action":"start","color":"#22c55e","width":0.02,"opacity":0.4,"x":0.3,"y":0.5}',
      move(0.4),
      END,
    ]);
  });

  it("erases at the press and at throttled moves, then ends", () => {
    expect(
      run("eraser", [
        ["down", 0.5, 0.5],
        ["wait", 10],
        ["move", 0.6, 0.5],
        ["wait", 30],
        ["move", 0.7, 0.5],
        ["up"],
      ]),
    ).toEqual([
      '{"type":"draw","action":"erase","x":0.5,"y":0.5,"width":0.03}',
      '{"type":"draw","action":"erase","x":0.6,"y":0.5,"width":0.03}',
      '{"type":"draw","action":"erase","x":0.7,"y":0.5,"width":0.03}',
      END,
    ]);
  });

  it("ends the stroke when the pointer leaves the stage", () => {
    expect(run("pen", [["down", 0.1, 0.5], ["leave"], ["up"]])).toEqual([
      `${penStart}"x":0.1,"y":0.5}`,
      END,
    ]);
  });

  it("shares one throttle between tools", () => {
    const sent = run("laser", [
      ["move", 0.1, 0.5],
      ["set", { tool: "pen" }],
      ["down", 0.1, 0.5],
      ["wait", 20],
      ["move", 0.2, 0.5],
      ["wait", 20],
      ["move", 0.3, 0.5],
    ]);
    expect(sent.slice(-2)).toEqual([`${penStart}"x":0.1,"y":0.5}`, move(0.3)]);
  });
});

describe("laser", () => {
  it("sends only the dot while the button is up", () => {
    expect(
      run("laser", [
        ["move", 0.25, 0.75],
        ["wait", 10],
        ["move", 0.3, 0.75],
        ["wait", 30],
        ["move", 0.35, 0.75],
      ]),
    ).toEqual(["cursor 0.25 0.75", "cursor 0.35 0.75"]);
  });

  it("sends each move of a drag as laserMove followed by the dot", () => {
    expect(run("laser", [["down", 0.1, 0.5], ...moves(4, 20), ["up"]])).toEqual([
      '{"type":"draw","action":"laserStart","x":0.1,"y":0.5}',
      '{"type":"draw","action":"laserMove","x":0.11,"y":0.5}',
      "cursor 0.11 0.5",
      '{"type":"draw","action":"laserMove","x":0.13,"y":0.5}',
      "cursor 0.13 0.5",
      // The last move fell inside the interval and goes out with the end.
      '{"type":"draw","action":"laserMove","x":0.14,"y":0.5}',
      "cursor 0.14 0.5",
      LASER_END,
    ]);
  });

  it("sends the drag's held-back point before laserEnd, while the dot still shows", () => {
    const start = '{"type":"draw","action":"laserStart","x":0.1,"y":0.5}';
    const sentMove = '{"type":"draw","action":"laserMove","x":0.11,"y":0.5}';
    const lastMove = '{"type":"draw","action":"laserMove","x":0.12,"y":0.5}';
    const drag: Step[] = [["down", 0.1, 0.5], ...moves(2, 10)];
    expect(run("laser", [...drag, ["up"]])).toEqual([
      start,
      sentMove,
      "cursor 0.11 0.5",
      lastMove,
      "cursor 0.12 0.5",
      LASER_END,
    ]);
    expect(run("laser", [...drag, ["leave"]])).toEqual([
      start,
      sentMove,
      "cursor 0.11 0.5",
      lastMove,
      "cursor 0.12 0.5",
      "cursor hidden",
      LASER_END,
    ]);
  });

  it("hides the dot and ends the trail when the pointer leaves during a drag", () => {
    expect(run("laser", [["down", 0.1, 0.5], ["leave"]])).toEqual([
      '{"type":"draw","action":"laserStart","x":0.1,"y":0.5}',
      "cursor hidden",
      LASER_END,
    ]);
  });
});

describe("spotlight and zoom", () => {
  it("follows the pointer and resizes at the last point when the size changes", () => {
    expect(
      run(
        "spotlight",
        [["down", 0.5, 0.5], ["move", 0.5, 0.25], ["up"], ["set", { spotlightSize: 1 }], ["leave"]],
        { spotlightSize: 0 },
      ),
    ).toEqual([
      '{"type":"spotlight","x":0.5,"y":0.25,"radius":0.07,"visible":true}',
      '{"type":"spotlight","x":0.5,"y":0.25,"radius":0.12,"visible":true}',
      SPOT_HIDE,
    ]);
  });

  it("comes back at its last point when chosen again", () => {
    const sent = run("spotlight", [
      ["move", 0.4, 0.6],
      ["set", { tool: "pen" }],
      ["set", { tool: "spotlight", spotlightSize: 2 }],
    ]);
    expect(sent).toEqual([
      '{"type":"spotlight","x":0.4,"y":0.6,"radius":0.12,"visible":true}',
      SPOT_HIDE,
      '{"type":"spotlight","x":0.4,"y":0.6,"radius":0.2,"visible":true}',
    ]);
  });

  it("zooms at each click and ends the zoom on a double-click; moves send nothing", () => {
    expect(run("zoom", [["down", 0.25, 0.5], ["up"], ["move", 0.3, 0.3], ["dblclick"]])).toEqual([
      '{"type":"zoom","x":0.25,"y":0.5,"scale":2.5,"visible":true}',
      '{"type":"zoom","visible":false}',
    ]);
  });
});

describe("the spotlight after a change of tool or size", () => {
  const SHOW = (x: number, y: number, radius: number) =>
    `{"type":"spotlight","x":${x},"y":${y},"radius":${radius},"visible":true}`;

  it.each<[string, AnnotationTool, Step[], string[]]>([
    [
      "is not shown to the viewers when chosen with the pointer off the stage",
      "spotlight",
      [["move", 0.2, 0.2], ["set", { tool: "pen" }], ["leave"], ["set", { tool: "spotlight" }]],
      [SHOW(0.2, 0.2, 0.12), SPOT_HIDE],
    ],
    [
      "is not shown by a size key with the pointer off the stage",
      "spotlight",
      [["move", 0.2, 0.2], ["leave"], ["set", { spotlightSize: 2 }]],
      [SHOW(0.2, 0.2, 0.12), SPOT_HIDE],
    ],
    [
      "is not shown when the tools come on again under a pointer that has not moved",
      "spotlight",
      [
        ["move", 0.2, 0.2],
        ["set", { enabled: false }],
        ["set", { enabled: true, spotlightSize: 0 }],
      ],
      [SHOW(0.2, 0.2, 0.12), SPOT_HIDE],
    ],
    [
      "shows at the resting pointer when chosen there",
      "pen",
      [
        ["move", 0.3, 0.7],
        ["set", { tool: "spotlight" }],
      ],
      [SHOW(0.3, 0.7, 0.12)],
    ],
    [
      "comes with the first move once the pointer is back",
      "spotlight",
      [
        ["move", 0.2, 0.2],
        ["leave"],
        ["set", { spotlightSize: 2 }],
        ["wait", 40],
        ["move", 0.4, 0.4],
      ],
      [SHOW(0.2, 0.2, 0.12), SPOT_HIDE, SHOW(0.4, 0.4, 0.2)],
    ],
  ])("%s", (_name, tool, steps, expected) => {
    expect(run(tool, steps)).toEqual(expected);
  });
});

describe("more than one pointer, and cancelled pointers", () => {
  it("a cancelled pointer ends its stroke, and its later moves draw nothing", () => {
    // A touch or stylus that the browser cancels reports pointercancel, which the stage takes as
    // the button's release.
    expect(
      run("pen", [
        ["down", 0.1, 0.5, 5],
        ["up", 5],
        ["wait", 40],
        ["move", 0.6, 0.5, 5],
      ]),
    ).toEqual([`${penStart}"x":0.1,"y":0.5}`, END]);
  });

  it("a second pointer neither starts a second stroke nor moves or ends the first", () => {
    expect(
      run("pen", [
        ["down", 0.1, 0.5, 1],
        ["down", 0.9, 0.9, 2],
        ["wait", 40],
        ["move", 0.8, 0.8, 2],
        ["up", 2],
        ["leave", 2],
        ["move", 0.2, 0.5, 1],
        ["up", 1],
        ["down", 0.3, 0.5, 2],
        ["up", 2],
      ]),
    ).toEqual([`${penStart}"x":0.1,"y":0.5}`, move(0.2), END, `${penStart}"x":0.3,"y":0.5}`, END]);
  });

  it("a laser drag answers only its own pointer", () => {
    expect(
      run("laser", [
        ["down", 0.1, 0.5, 1],
        ["wait", 40],
        ["move", 0.7, 0.7, 2],
        ["up", 2],
        ["up", 1],
      ]),
    ).toEqual(['{"type":"draw","action":"laserStart","x":0.1,"y":0.5}', LASER_END]);
  });
});

describe("changing or turning off the tool", () => {
  it.each<[string, AnnotationTool, Step[], string[]]>([
    [
      "the laser for the pen hides the dot",
      "laser",
      [
        ["move", 0.2, 0.2],
        ["set", { tool: "pen" }],
      ],
      ["cursor 0.2 0.2", "cursor hidden"],
    ],
    [
      "tools off with the laser hides the dot",
      "laser",
      [
        ["move", 0.2, 0.2],
        ["set", { enabled: false }],
      ],
      ["cursor 0.2 0.2", "cursor hidden"],
    ],
    [
      "tools off with the spotlight hides it",
      "spotlight",
      [
        ["move", 0.2, 0.2],
        ["set", { enabled: false }],
      ],
      ['{"type":"spotlight","x":0.2,"y":0.2,"radius":0.12,"visible":true}', SPOT_HIDE],
    ],
    [
      "a dot already hidden by leaving is not hidden again",
      "laser",
      [["move", 0.2, 0.2], ["leave"], ["set", { tool: "pen" }]],
      ["cursor 0.2 0.2", "cursor hidden"],
    ],
    ["a laser that never showed sends nothing", "laser", [["set", { tool: "pen" }]], []],
    [
      "the zoom for the pen ends the zoom",
      "zoom",
      [["down", 0.25, 0.5], ["up"], ["set", { tool: "pen" }]],
      [ZOOM_AT, ZOOM_HIDE],
    ],
    [
      "tools off with the zoom ends it",
      "zoom",
      [["down", 0.25, 0.5], ["up"], ["set", { enabled: false }]],
      [ZOOM_AT, ZOOM_HIDE],
    ],
    [
      "a zoom already ended by a double-click is not ended again",
      "zoom",
      [["down", 0.25, 0.5], ["up"], ["dblclick"], ["set", { tool: "laser" }]],
      [ZOOM_AT, ZOOM_HIDE],
    ],
    ["a zoom tool that never zoomed sends nothing", "zoom", [["set", { tool: "spotlight" }]], []],
    ["the pen for the laser sends nothing", "pen", [["set", { tool: "laser" }]], []],
    [
      "a stroke under way ends with its tool",
      "pen",
      [
        ["down", 0.1, 0.1],
        ["set", { tool: "highlighter" }],
        ["wait", 40],
        ["move", 0.2, 0.2],
        ["up"],
      ],
      [`${penStart}"x":0.1,"y":0.1}`, END],
    ],
    [
      "a laser drag ends when the tools go off",
      "laser",
      [
        ["down", 0.1, 0.1],
        ["set", { enabled: false }],
      ],
      ['{"type":"draw","action":"laserStart","x":0.1,"y":0.1}', LASER_END],
    ],
  ])("%s", (_name, tool, steps, expected) => {
    expect(run(tool, steps)).toEqual(expected);
  });

  it("sends nothing at all while the tools are off", () => {
    const steps: Step[] = [["down", 0.5, 0.5], ["move", 0.6, 0.6], ["up"], ["leave"], ["dblclick"]];
    for (const tool of ["laser", "pen", "highlighter", "eraser", "spotlight", "zoom"] as const) {
      expect(run(tool, steps, { enabled: false })).toEqual([]);
    }
  });
});
