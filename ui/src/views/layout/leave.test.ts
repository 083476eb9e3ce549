import { describe, expect, it } from "vitest";
import { makeLeavingCopy } from "./leave";

describe("the leaving copy of an overlay", () => {
  it("shows what the fields held, but never a typed key", () => {
    const sheet = document.createElement("div");
    const named = Object.assign(document.createElement("input"), { type: "text", id: "a" });
    sheet.append(named, Object.assign(document.createElement("input"), { type: "password" }), document.createElement("textarea"));
    const [text, key, area] = [...sheet.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>("input, textarea")];
    text.value = "camión";
    key.value = "sk-ant-secreta";
    area.value = "nota";
    const copy = makeLeavingCopy(sheet);
    const [t, k, a] = [...copy.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>("input, textarea")];
    expect([t.value, k.value, a.value]).toEqual(["camión", "", "nota"]);
    expect(copy.querySelector("[id]")).toBeNull();
  });
});
