import { describe, expect, it } from "vitest";
import { findLocalUrl } from "./localUrl";

describe("findLocalUrl", () => {
  const cases: [string, string, string | null][] = [
    ["a dev server's banner", "  ➜  Local:   http://localhost:5173/\n", "http://localhost:5173/"],
    ["a server on every interface is named by the address it opens", "Listening on http://0.0.0.0:8765.", "http://localhost:8765"],
    ["another host that starts like this machine's", "see http://localhost.example.com/x", null],
    ["the loopback address", "at http://127.0.0.1:3000/api, ready", "http://127.0.0.1:3000/api"],
  ];
  it.each(cases)("%s", (_name, text, url) => {
    expect(findLocalUrl(text)).toBe(url);
  });
});
