import { act } from "preact/test-utils";
import { useState } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FakeCore } from "../../lib/testing/fakeCore";
import { clearPage, freshPage, show } from "../../lib/testing/page";
import type { ToolOperation } from "./operation";
import { OperationReview, runLabel } from "./review";

let core: FakeCore;
let root: HTMLDivElement;
beforeEach(() => {
  ({ core, root } = freshPage());
});
afterEach(() => clearPage(root, core));

describe("the review's run button", () => {
  const cases: [string, ToolOperation, boolean, boolean, string][] = [
    ["plain", { label: "a", command: "ls" }, false, false, "Ejecutar"],
    ["with a warning", { label: "a", command: "rm x", warning: "¡Ojo!" }, false, false, "Confirmar y ejecutar"],
    ["while something runs", { label: "a", command: "ls", warning: "w" }, true, false, "Operación en curso"],
    ["in a busy terminal", { label: "a", command: "ls" }, false, true, "Terminal ocupada"],
    ["in a busy terminal, free to use another", { label: "a", command: "ls", alternate: true }, false, true, "Ejecutar"],
  ];
  it.each(cases)("%s", (_name, op, running, busy, label) => {
    expect(runLabel(op, running, busy)).toBe(label);
  });

  it("waits for the typed name, and shows outside names with their hidden characters as marks", async () => {
    const run = vi.fn();
    function Host() {
      const [typed, setTyped] = useState("");
      return (
        <OperationReview
          op={{ label: "Eliminar · web\u202e", command: "docker rm web", warning: "Se borrará.", confirmName: "web" }}
          cwd="/home/ana"
          running={false}
          terminalBusy={false}
          draftOwner="t1"
          draftConflict={false}
          typedName={typed}
          onTyped={setTyped}
          onConflict={() => {}}
          onCancel={() => {}}
          onRun={run}
          edit={() => {}}
        />
      );
    }
    await show(<Host />, root);
    expect(root.querySelector("h3")?.textContent).toBe("Eliminar · web<U+202E>");
    expect(root.querySelector(".tool-field__label")?.textContent).toBe("Escribe «web» para continuar");
    const runButton = () => [...root.querySelectorAll("button")].find((b) => b.textContent === "Confirmar y ejecutar")!;
    const input = root.querySelector("input")!;
    for (const [typed, enabled] of [["we", false], ["web ", false], ["WEB", false], ["web", true]] as const) {
      act(() => {
        input.value = typed;
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      expect(runButton().disabled, typed).toBe(!enabled);
    }
    act(() => runButton().click());
    expect(run).toHaveBeenCalledTimes(1);
    expect(document.activeElement?.textContent).toBe("Cancelar");
  });
});

describe("the review says what it will do before the command", () => {
  const review = (op: ToolOperation) => (
    <OperationReview
      op={op}
      cwd="/home/ana"
      running={false}
      terminalBusy={false}
      draftOwner="t1"
      draftConflict={false}
      typedName=""
      onTyped={() => {}}
      onConflict={() => {}}
      onCancel={() => {}}
      onRun={() => {}}
      edit={() => {}}
    />
  );
  const cases: [string, ToolOperation, string][] = [
    ["the tool's own sentence", { label: "Renombrar · a", says: "Cambiar el nombre de «a» a «b» en /home/ana.", command: "mv -n -- a b" }, "Cambiar el nombre de «a» a «b» en /home/ana."],
    ["a tool without one, that changes something", { label: "Instalar @acme/ui", command: "npm install @acme/ui" }, "Hará «Instalar @acme/ui» en esta carpeta."],
    ["a tool without one, that only reads", { label: "Memoria", command: "free -h", readOnly: true }, "Consultará «Memoria» sin cambiar nada."],
  ];
  it.each(cases)("%s", async (_name, op, says) => {
    await show(review(op), root);
    const section = root.querySelector("section")!;
    const says_ = section.querySelector(".tool-review__says")!;
    const fold = section.querySelector("details")!;
    expect(says_.textContent).toBe(says);
    // The words come before the command, which waits folded under «Ver el comando».
    expect(says_.compareDocumentPosition(fold) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(fold.open).toBe(false);
    expect(fold.querySelector("summary")!.textContent).toBe("Ver el comando");
    expect(fold.querySelector(".tool-review__command")!.textContent).toBe(op.command);
  });
});

