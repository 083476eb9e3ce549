import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { invoke } from "./lib/ipc";

function App() {
  const [status, setStatus] = useState("Conectando con el núcleo…");
  useEffect(() => {
    invoke("scan_progress", { id: "", cancel: false })
      .then(() => setStatus("Conectado."))
      .catch((e) => setStatus(String(e)));
  }, []);
  return (
    <main class="boot">
      <img src="/tevask.svg" alt="" width={64} height={64} />
      <h1>Tevask</h1>
      <p id="bridge-status">{status}</p>
    </main>
  );
}

render(<App />, document.getElementById("root")!);
