// The tools panel's two hot paths. A keystroke in the catalogue search (the composer's field in
// tools mode: the search over 50 tools and the rows drawn again), against the same keystroke with
// the panel closed, where nothing is searched; and a folder of 10,000 entries shown by the files
// tool until the first page of its list is drawn, against parsing the same `tool_files` answer's
// JSON text, which the bridge does for every answer.
//
//   cd ui && npx vitest bench --run bench/tools.bench.tsx

import { render } from "preact";
import { act } from "preact/test-utils";
import { bench, describe } from "vitest";
import { Composer } from "../src/features/composer";
import { FILE_FORMS } from "../src/features/tools/families/files";
import { NO_CONTEXT, ToolContextValue } from "../src/features/tools/operation";
import { ToolsPanel } from "../src/features/tools/tools-panel";
import type { ToolsPanelProps } from "../src/lib/hosts";
import { loadSnapshot, resetStore } from "../src/lib/store";
import { emptySnapshot, FakeCore } from "../src/lib/testing/fakeCore";
import { session } from "../src/lib/testing/fixtures";
import type { ToolFiles } from "../src/lib/types";

const WEB = "/home/ana/web";
const HOSTS = { Tools: (p: ToolsPanelProps) => <ToolsPanel {...p} /> };

function composerIn(tools: boolean) {
  let root: HTMLElement | null = null;
  let n = 0;
  const setup = () => {
    if (root) render(null, root);
    root?.remove();
    resetStore();
    localStorage.clear();
    new FakeCore().install().on("folder_info", () => new Promise(() => {}));
    loadSnapshot(emptySnapshot({ folder: WEB, folders: [WEB], sessions: [session({ id: "t1" })] }));
      root = document.createElement("div");
    document.body.append(root);
    act(() => render(<Composer folder={WEB} hosts={HOSTS} />, root!));
    if (tools) act(() => [...root!.querySelectorAll("button")].find((b) => b.textContent === "Herramientas")!.click());
  };
  const words = ["c", "cr", "cre", "crea", "crear", "crear ", "crear c", "crear ca", "crear car", "crear carpeta"];
  const keystroke = () => {
    const field = root!.querySelector("textarea")!;
    const text = words[n++ % words.length];
    act(() => {
      field.value = text;
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
  };
  return { setup, keystroke };
}

describe("a keystroke in the search", () => {
  const plain = composerIn(false);
  const tools = composerIn(true);
  bench("baseline: the keystroke with the panel closed", plain.keystroke, { setup: plain.setup });
  bench("the keystroke in the tools catalogue", tools.keystroke, { setup: tools.setup });
});

describe("a folder of 10,000 entries", () => {
  const listing: ToolFiles = {
    path: WEB,
    parent: "/home/ana",
    entries: Array.from({ length: 10000 }, (_, i) => ({ name: `archivo-${String(i).padStart(5, "0")}.txt`, directory: i < 500, size: i * 37, link: false })),
    omitted: 0,
  };
  const answer = JSON.stringify(listing);
  const Files = FILE_FORMS.files;
  let n = 0;
  bench("baseline: JSON.parse of the answer", () => {
    JSON.parse(answer);
  });
  // One round is the form shown, its request answered at once and the first page of the list
  // drawn; the part before the answer (an empty form and one request) is small beside the rest,
  // so the round bounds the time from the answer to the drawn page from above.
  bench("the form shown until its first page is drawn", async () => {
    resetStore();
    new FakeCore().install().on("tool_files", () => listing);
    const root = document.createElement("div");
    document.body.append(root);
    const drawn = () => root.querySelectorAll(".files-row").length === 60;
    act(() =>
      render(
        <ToolContextValue.Provider value={{ ...NO_CONTEXT, scope: `b${n++}` }}>
          <Files tool="files" cwd={WEB} preview={() => {}} terminal="t1" active />
        </ToolContextValue.Provider>,
        root,
      ),
    );
    for (let i = 0; i < 200 && !drawn(); i++) await act(async () => void (await Promise.resolve()));
    if (!drawn()) throw new Error("the first page was not drawn");
    act(() => render(null, root));
    root.remove();
  });
});
