import { describe, expect, it } from "vitest";
import type { InspectRow } from "../../../lib/types";
import { EMPTY_VALUES, resolveRecipe } from "../kit/recipe";
import { containerActions, createVolumeCommand, imageActions, logsActions, pullCommand, refsInput, volumeActions } from "./docker-logic";
import { DNS_RECIPE, isHttpUrl, pingCommand, pingSummary } from "./network-logic";

const ID = "0123456789ab";
const row = (over: Partial<InspectRow> = {}): InspectRow => ({ id: ID, name: "web", detail: "", value: 0, bytes: 0, state: "exited", ...over });
const labels = (list: { label: string }[]) => list.map((a) => a.label);

describe("docker row actions", () => {
  const byState: [string, Partial<InspectRow>, string[]][] = [
    ["a paused container", { state: "paused", value: 0 }, ["Reanudar"]],
    ["a restarting container", { state: "restarting", value: 1 }, ["Detener"]],
    ["a running container", { state: "running", value: 1 }, ["Detener", "Reiniciar", "Logs"]],
    ["a running container as the page's true", { state: "running", value: true }, ["Detener", "Reiniciar", "Logs"]],
    ["a stopped container", { state: "exited", value: 0 }, ["Iniciar", "Quitar", "Logs"]],
    ["an id that is not hexadecimal", { id: "web; rm -rf /", state: "running", value: 1 }, []],
    ["an id too short", { id: "abc12", value: 0 }, []],
  ];
  it.each(byState)("%s", (_name, over, expected) => expect(labels(containerActions(row(over)))).toEqual(expected));

  it("builds each container command from the id alone", () => {
    const running = containerActions(row({ state: "running", value: 1 }));
    expect(running.map((a) => a.command)).toEqual([`docker stop ${ID}`, `docker restart ${ID}`, `docker logs --timestamps --tail 100 ${ID}`]);
    expect(running[0].warning).toBe("Se interrumpirá el servicio del contenedor.");
    const paused = containerActions(row({ state: "paused" }));
    expect(paused[0]).toMatchObject({ command: `docker unpause ${ID}`, warning: "Esta operación cambiará el estado del proyecto. Revisa los cambios pendientes." });
    expect(logsActions(row()).map((a) => a.command)).toEqual([
      `docker logs --timestamps --tail 100 ${ID}`,
      `docker logs --timestamps --tail 50 --follow ${ID}`,
    ]);
  });

  it("untags an image only with a plain reference, and removes it only by a hexadecimal id", () => {
    expect(imageActions(row({ name: "redis:alpine" })).map((a) => a.command)).toEqual(["docker image rm redis:alpine", `docker image rm ${ID}`]);
    expect(labels(imageActions(row({ name: "<none>:<none>" })))).toEqual(["Retirar imagen"]);
    expect(labels(imageActions(row({ id: "sha256:0123456789ab", name: "ghcr.io/org/app:1.2" })))).toEqual(["Quitar etiqueta"]);
  });

  it("removes a volume only after its name is typed, and only for a plain name", () => {
    const [inspect, remove] = volumeActions(row({ id: "datos_1" }));
    expect(inspect.command).toBe("docker volume inspect datos_1");
    expect(remove).toMatchObject({ command: "docker volume rm datos_1", extra: { confirmName: "datos_1" } });
    expect(volumeActions(row({ id: "a b" }))).toEqual([]);
    expect(refsInput("volumes", row({ id: "datos_1" }))).toBe("v.datos_1");
    expect(refsInput("images", row())).toBe(`i.${ID}`);
    expect(refsInput("images", row({ id: "sha256:x" }))).toBeNull();
  });

  const headers: [string, string, string][] = [
    ["pull", " redis:alpine ", "docker pull redis:alpine"],
    ["pull", "ghcr.io/org/app:1.2", "docker pull ghcr.io/org/app:1.2"],
    ["pull", "redis alpine", ""],
    ["pull", "-q", ""],
    ["pull", "x$(id)", ""],
    ["volume", "datos", "docker volume create datos"],
    ["volume", "datos/x", ""],
  ];
  it.each(headers)("the %s field «%s»", (kind, text, command) => {
    expect(kind === "pull" ? pullCommand(text) : createVolumeCommand(text)).toBe(command);
  });
});

describe("network", () => {
  const pings: [string, boolean, string][] = [
    ["example.com", false, "ping -c 4 example.com"],
    ["10.0.0.1", true, "ping -n 4 10.0.0.1"],
    ["-f", false, ""],
    ["a b", false, ""],
    ["host;id", false, ""],
    ["", false, ""],
  ];
  it.each(pings)("pings «%s» (Windows %s)", (host, windows, command) => expect(pingCommand(host, windows)).toBe(command));

  const urls: [string, boolean][] = [
    ["https://api.example.com/estado", true],
    ["HTTP://127.0.0.1:8080/x", true],
    ["https://ana:clave@example.com/", false],
    ["https://:clave@example.com/", false],
    ["ftp://example.com/", false],
    ["example.com", false],
    ["https://", false],
  ];
  it.each(urls)("takes %s as an HTTP URL: %s", (url, ok) => expect(isHttpUrl(url)).toBe(ok));

  it("sums up a ping report", () => {
    expect(
      pingSummary([
        { ok: true, ip: "93.184.216.34", ms: 10 },
        { ok: false },
        { ok: true, ip: "93.184.216.34", ms: 15 },
        { ok: false },
      ]),
    ).toEqual({ address: "93.184.216.34", mean: "12,5 ms", loss: "50 %" });
    expect(pingSummary([{ ok: false }, { ok: false }])).toEqual({ address: "Sin respuesta", mean: "—", loss: "100 %" });
  });

  it("asks DNS of a host name and a listed record type only", () => {
    const command = (text: string, choice: string) => resolveRecipe(DNS_RECIPE, { platform: "linux", cwd: "/", values: { ...EMPTY_VALUES, text, choice } }).recipe?.actions[0].command;
    expect(command("example.com", "MX")).toBe("nslookup -type=MX example.com");
    expect(command("example.com", "")).toBe("nslookup -type=A example.com");
    expect(command("example.com; id", "A")).toBe("");
  });
});
