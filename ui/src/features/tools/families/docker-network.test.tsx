import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";
import { deferred } from "../../../lib/testing/fakeCore";
import type { InspectRow } from "../../../lib/types";
import { DOCKER_FORMS } from "./docker";
import { answerQueries, buttonIn, choose, flush, hasButton, mount, page, press, type, type Mounted } from "./harness";
import { NETWORK_FORMS } from "./network";

let m: Mounted;
afterEach(() => m?.unmount());

const row = (over: Partial<InspectRow>): InspectRow => ({ id: "0123456789ab", name: "web", detail: "nginx · Up 2 hours · 80/tcp", value: 0, bytes: 0, state: "exited", ...over });

async function docker(tool: string, rows: InspectRow[] | string, queries: Record<string, (input: string) => unknown> = {}) {
  const p = page();
  answerQueries(p.core, { program: () => ({ path: "/usr/bin/docker", version: "Docker version 27.1.1" }), ...queries });
  p.core.on("tool_inspect", () => (typeof rows === "string" ? Promise.reject(rows) : { context: "Contexto · default", rows, omitted: 0 }));
  m = await mount(p, DOCKER_FORMS[tool], tool);
}

const rowButtons = () => [...m.root.querySelectorAll(".tool-row")].map((r) => [...r.querySelectorAll(".tool-row__actions button")].map((b) => b.textContent));

describe("docker tools", () => {
  it("offers each container the actions of its state, and none to a row with an odd id", async () => {
    await docker("containers", [
      row({ id: "aaaaaaaaaaaa", name: "pausado", state: "paused" }),
      row({ id: "bbbbbbbbbbbb", name: "reinicia", state: "restarting", value: 1 }),
      row({ id: "cccccccccccc", name: "activo", state: "running", value: 1 }),
      row({ id: "dddddddddddd", name: "parado" }),
      row({ id: "../x", name: "<img src=x>" }),
    ]);
    expect(m.root.textContent).toContain("Docker version 27.1.1");
    expect(m.root.textContent).toContain("Contexto · default");
    expect(rowButtons()).toEqual([["Reanudar"], ["Detener"], ["Detener", "Reiniciar", "Logs"], ["Iniciar", "Quitar", "Logs"], []]);
    expect(m.root.querySelector("img")).toBeNull();
    act(() => buttonIn(m.root.querySelectorAll<HTMLElement>(".tool-row")[2], "Detener").click());
    expect(m.preview.mock.calls[0][0]).toMatchObject({ label: "Detener · activo", command: "docker stop cccccccccccc", warning: "Se interrumpirá el servicio del contenedor." });
    act(() => buttonIn(m.root.querySelectorAll<HTMLElement>(".tool-row")[3], "Logs").click());
    expect(m.preview.mock.calls[1][0]).toMatchObject({ command: "docker logs --timestamps --tail 100 dddddddddddd", readOnly: true, alternate: true });
  });

  it("follows a container's logs as a read-only run in a free terminal", async () => {
    await docker("logs", [row({ state: "running", value: 1 })]);
    await press(m.root, "Seguir");
    expect(m.preview.mock.calls[0][0]).toMatchObject({
      label: "Seguir · web",
      command: "docker logs --timestamps --tail 50 --follow 0123456789ab",
      readOnly: true,
      alternate: true,
    });
  });

  it("shows the engine's sentence when docker cannot list, its lines as lines, and still builds the header's commands", async () => {
    await docker("compose", "Comprueba el motor de Docker. docker · Cannot connect to the Docker daemon\n\nRun 'docker --help'");
    const alert = m.root.querySelector('[role="alert"]')?.textContent ?? "";
    expect(alert).toContain("Comprueba el motor de Docker.");
    expect(alert).toContain("daemon\n\nRun");
    expect(alert).not.toMatch(/[\u2400-\u2421]/);
    await press(m.root, "Levantar servicios");
    expect(m.preview.mock.calls[0][0]).toMatchObject({ command: "docker compose up -d", warning: "Se ejecutarán los servicios definidos en el archivo Compose del proyecto." });
    m.unmount();
    await docker("images", "Comprueba el motor de Docker. x");
    await type(m.root, "Imagen y etiqueta", "redis:alpine");
    await press(m.root, "Descargar");
    expect(m.preview.mock.calls[0][0].command).toBe("docker pull redis:alpine");
    await type(m.root, "Imagen y etiqueta", "redis alpine");
    expect(buttonIn(m.root, "Descargar").disabled).toBe(true);
  });

  it("removes a volume only once its name is typed, and lists the containers that use it", async () => {
    await docker("volumes", [row({ id: "datos", name: "datos", detail: "local" }), row({ id: "a b", name: "a b" })], {
      dockerRefs: (input) => (input === "v.datos" ? "web · Up 2 hours\n" : ""),
    });
    expect(rowButtons()).toEqual([["Inspeccionar", "Eliminar"], []]);
    act(() => buttonIn(m.root, "Eliminar").click());
    expect(m.preview.mock.calls[0][0]).toMatchObject({ command: "docker volume rm datos", confirmName: "datos" });
    const refs = m.root.querySelector<HTMLDetailsElement>(".docker-refs")!;
    expect(m.core.callsOf("tool_query").some((c) => c.args.kind === "dockerRefs")).toBe(false);
    act(() => {
      refs.open = true;
      refs.dispatchEvent(new Event("toggle"));
    });
    await flush();
    expect(refs.textContent).toContain("web · Up 2 hours");
  });

  it("untags only plain image references and shows «Sin referencias» for an unused image", async () => {
    await docker("images", [row({ name: "redis:alpine" }), row({ id: "ffffffffffff", name: "<none>:<none>" })], { dockerRefs: () => "" });
    expect(rowButtons()).toEqual([
      ["Quitar etiqueta", "Retirar imagen"],
      ["Retirar imagen"],
    ]);
    const refs = m.root.querySelector<HTMLDetailsElement>(".docker-refs")!;
    act(() => {
      refs.open = true;
      refs.dispatchEvent(new Event("toggle"));
    });
    await flush();
    expect(refs.textContent).toContain("Sin referencias");
  });
});

describe("HTTP tool", () => {
  async function http() {
    const p = page();
    m = await mount(p, NETWORK_FORMS.http, "http");
  }
  const send = () => m.root.querySelector<HTMLButtonElement>(".tool-actions .btn--primary")!;

  it("sends a GET and shows the reply, its status and headers", async () => {
    await http();
    m.core.on("tool_http", () => ({ status: 404, duration: 12, truncated: true, body: "<h1>no</h1>", headers: "content-type: text/html" }));
    expect(send().disabled).toBe(true);
    await type(m.root, "URL", "http://ana:clave@127.0.0.1/");
    expect(m.root.querySelector('[role="alert"]')?.textContent).toBe("Usa HTTP o HTTPS sin credenciales en la URL.");
    await type(m.root, "URL", " http://127.0.0.1:8080/x ");
    await press(m.root, "Enviar");
    expect(m.core.callsOf("tool_http")[0].args).toEqual({ method: "GET", url: "http://127.0.0.1:8080/x", headers: "", body: "" });
    expect(m.root.querySelector(".http-reply strong")?.textContent).toBe("HTTP 404 · Error");
    expect(m.root.querySelector(".http-reply strong")?.className).toBe("is-bad");
    expect(m.root.textContent).toContain("12 ms · Respuesta parcial");
    expect(m.root.querySelector(".http-body")?.textContent).toBe("<h1>no</h1>");
    await type(m.root, "URL", "http://127.0.0.1:8080/y");
    expect(m.root.querySelector(".http-reply")).toBeNull();
  });

  it("asks before a POST, and an edit takes the question back", async () => {
    await http();
    const sent = deferred();
    m.core.on("tool_http", () => sent.promise);
    await choose(m.root, "Método", "POST");
    await type(m.root, "URL", "https://api.example.com/items");
    expect(send().disabled).toBe(true);
    await type(m.root, "Cuerpo JSON", '{"nombre": ');
    expect(m.root.querySelector('[role="alert"]')?.textContent).toMatch(/^JSON no válido · línea 1, columna 12 · /);
    expect(send().disabled).toBe(true);
    await type(m.root, "Cuerpo JSON", "{}");
    await press(m.root, "Enviar");
    expect(m.core.callsOf("tool_http")).toHaveLength(0);
    expect(send().textContent).toBe("Confirmar POST");
    expect(m.root.textContent).toContain("Se enviarán el cuerpo y las cabeceras a https://api.example.com/items.");
    await type(m.root, "URL", "https://api.example.com/otros");
    expect(send().textContent).toBe("Enviar");
    await press(m.root, "Enviar");
    await press(m.root, "Confirmar POST");
    expect(send().textContent).toBe("Enviando…");
    expect(m.root.querySelector<HTMLTextAreaElement>("textarea")?.disabled).toBe(true);
    expect(m.core.callsOf("tool_http")[0].args).toEqual({ method: "POST", url: "https://api.example.com/otros", headers: "", body: "{}" });
    await act(async () => sent.reject("Falta el valor de una cabecera."));
    await flush();
    expect(m.root.querySelector('[role="alert"]')?.textContent).toBe("Fallo de transporte o petición · Falta el valor de una cabecera.");
    expect(send().textContent).toBe("Enviar");
  });

  it("counts the typed header lines", async () => {
    await http();
    await type(m.root, "Cabeceras", "Accept: application/json\n\nX-Id: 1\n");
    expect(m.root.querySelector(".http-headers summary")?.textContent).toBe("Cabeceras opcionales · 2");
  });
});

describe("network tools", () => {
  it("off Windows reviews a ping of a plain host and the local addresses", async () => {
    m = await mount(page(), NETWORK_FORMS.network, "network");
    expect(buttonIn(m.root, "Probar conexión").disabled).toBe(true);
    await type(m.root, "Dominio o dirección IPv4", "example.com; reboot");
    expect(buttonIn(m.root, "Probar conexión").disabled).toBe(true);
    await type(m.root, "Dominio o dirección IPv4", "example.com");
    await press(m.root, "Probar conexión");
    await press(m.root, "Ver direcciones locales");
    expect(m.preview.mock.calls.map((c) => [c[0].label, c[0].command])).toEqual([
      ["Probar conexión con example.com", "ping -c 4 example.com"],
      ["Direcciones locales", "ip address"],
    ]);
  });

  it("off Windows lists connections and interfaces with read-only commands", async () => {
    m = await mount(page(), NETWORK_FORMS.connections, "connections");
    await press(m.root, "Ver conexiones TCP");
    expect(m.preview.mock.calls[0][0]).toMatchObject({ command: "ss -tnp state established", readOnly: true, alternate: true });
    m.unmount();
    m = await mount(page(), NETWORK_FORMS.interfaces, "interfaces");
    for (const name of ["Ver adaptadores", "Tabla de rutas", "Configuración IP"]) await press(m.root, name);
    expect(m.preview.mock.calls.map((c) => c[0].command)).toEqual(["ip link", "ip route", "ip addr show"]);
  });

  it("on Windows sums up a ping and asks again for the same host", async () => {
    const p = page();
    answerQueries(p.core, { ping: () => [{ ok: true, ip: "10.0.0.1", ms: 3 }, { ok: false }, { ok: true, ip: "10.0.0.1", ms: 4 }, { ok: false }] });
    m = await mount(p, NETWORK_FORMS.network, "network", { platform: "windows" });
    expect(m.core.callsOf("tool_query")).toHaveLength(0);
    await type(m.root, "Dominio o dirección IPv4", "router");
    await press(m.root, "Probar conexión");
    expect(m.root.querySelector(".report-summary")?.textContent).toBe("10.0.0.1 · Media · 3,5 ms · Pérdidas · 50 %");
    expect(hasButton(m.root, "Revisar comando")).toBe(true);
  });

  it("on Windows asks DNS for the type and host and says when there are no records", async () => {
    const p = page();
    answerQueries(p.core, { dns: () => [] });
    m = await mount(p, NETWORK_FORMS.dns, "dns", { platform: "windows" });
    await type(m.root, "Dominio", "example.com");
    await choose(m.root, "Registro", "MX");
    await press(m.root, "Consultar DNS");
    expect(m.core.callsOf("tool_query").at(-1)?.args).toEqual({ folder: "/home/ana/web", kind: "dns", input: "MX|example.com" });
    expect(m.root.textContent).toContain("Sin registros de este tipo.");
  });
});
