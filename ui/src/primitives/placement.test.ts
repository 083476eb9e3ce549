import { describe, expect, it } from "vitest";
import { placePopover } from "./placement";

const view = { width: 1000, height: 800 };
const box = (top: number, left: number, h = 30, w = 100) => ({ top, bottom: top + h, left, right: left + w });

describe("placePopover", () => {
  const cases = [
    {
      name: "opens below with room, at the anchor's left edge",
      args: [box(100, 50), { width: 200, height: 300 }, "start", 4, "below"] as const,
      out: { top: 134, left: 50, maxHeight: 658, up: false },
    },
    {
      name: "near the bottom a tall menu opens upwards",
      args: [box(700, 50), { width: 200, height: 300 }, "start", 4, "below"] as const,
      out: { top: 396, left: 50, maxHeight: 688, up: true },
    },
    {
      name: "stays below when above is no roomier, capped at 120 and pulled up inside the window",
      args: [box(50, 50, 700), { width: 200, height: 300 }, "start", 4, "below"] as const,
      // room below 800-750-4-8 = 38, above 50-4-8 = 38: not larger, so below; shown height 120
      out: { top: 672, left: 50, maxHeight: 120, up: false },
    },
    {
      name: "end alignment lines the right edges up",
      args: [box(100, 500), { width: 200, height: 100 }, "end", 4, "below"] as const,
      out: { top: 134, left: 400, maxHeight: 658, up: false },
    },
    {
      name: "near the right edge it stays 8px inside the window",
      args: [box(100, 950), { width: 200, height: 100 }, "start", 4, "below"] as const,
      out: { top: 134, left: 792, maxHeight: 658, up: false },
    },
    {
      name: "never further left than 8px, even when wider than the window",
      args: [box(100, 0), { width: 1200, height: 100 }, "end", 4, "below"] as const,
      out: { top: 134, left: 8, maxHeight: 658, up: false },
    },
    {
      name: "preferring above opens up when the room covers 240px",
      args: [box(400, 50), { width: 200, height: 500 }, "start", 6, "above"] as const,
      // room above 400-6-8 = 386 >= min(500, 240)
      out: { top: 8, left: 50, maxHeight: 386, up: true },
    },
    {
      name: "preferring above still goes below when above is small and smaller",
      args: [box(100, 50), { width: 200, height: 300 }, "start", 4, "above"] as const,
      out: { top: 134, left: 50, maxHeight: 658, up: false },
    },
    {
      name: "a point anchor (zero-sized box) places at the point",
      args: [{ top: 200, bottom: 200, left: 300, right: 300 }, { width: 150, height: 80 }, "start", 2, "below"] as const,
      out: { top: 202, left: 300, maxHeight: 590, up: false },
    },
  ];
  for (const c of cases) {
    const [anchor, size, align, gap, prefer] = c.args;
    it(c.name, () => expect(placePopover(view, anchor, size, align, gap, prefer)).toEqual(c.out));
  }
});
