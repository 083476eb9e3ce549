// The catalogue of guided tools: ids, texts, categories and the search over them. The ids are the
// keys every other table of the panel uses (forms, recipes, built-in actions, favourites).

import type { Action, FolderInfo } from "../../lib/types";
import { foldText, matchesAllWords, matchesFolded } from "./kit/match";

export const CATEGORIES = [
  "Archivos",
  "Git",
  "Desarrollo",
  "Docker",
  "Red",
  "Sistema",
  "Mantenimiento",
  "Utilidades",
  "Automatización",
  "Software",
] as const;
export type Category = (typeof CATEGORIES)[number];

export interface ToolEntry {
  id: string;
  title: string;
  description: string;
  keywords: string;
  category: Category;
  icon: string;
}

// [id, title, description, keywords, icon], by category, in catalogue order.
const TABLE: Record<Category, [string, string, string, string, string][]> = {
  Archivos: [
    ["files", "Archivos y carpetas", "Buscar, crear, copiar, mover, renombrar o eliminar", "explorar borrar directorio", "folder"],
    ["zip", "Comprimir", "Crear un ZIP verificado de un archivo o carpeta", "zip empaquetar comprimir", "archive"],
    ["unzip", "Descomprimir", "Extraer un ZIP en una carpeta nueva", "unzip extraer abrir zip", "archive"],
    ["duplicates", "Archivos duplicados", "Encontrar copias por contenido SHA-256", "repetidos iguales buscar", "copy"],
    ["rename", "Renombrar en lote", "Cambiar un texto en muchos nombres de archivo a la vez", "mv sustituir reemplazar nombres", "pencil"],
    ["compare", "Comparar carpetas", "Ver qué archivos difieren entre dos carpetas", "diferencias sincronizar distintos", "columns"],
  ],
  Git: [
    ["git", "Cambios de Git", "Estado, preparar, confirmar y sincronizar cambios", "status diff", "branch"],
    ["branches", "Ramas", "Cambiar de rama o crear una nueva", "branch switch checkout", "branch"],
    ["history", "Historial de Git", "Últimos 50 commits y sus autores", "log cambios", "clock"],
    ["clone", "Clonar repositorio", "Descargar un proyecto de Git", "git clone github", "download"],
    ["stash", "Guardar cambios aparte", "Apartar cambios sin confirmar y recuperarlos después", "stash pop apartar", "archive"],
    ["merge", "Fusionar ramas", "Comparar otra rama y unirla con la actual", "merge unir integrar", "merge"],
    ["revert", "Revertir commit", "Deshacer un commit con otro inverso", "revert deshacer anular", "undo"],
    ["conflicts", "Resolver conflictos", "Elegir una versión y marcar los archivos resueltos", "conflict ours theirs marcadores", "alert"],
    ["remotes", "Repositorios remotos", "Añadir, cambiar o quitar remotos", "remote origin url fetch", "globe"],
  ],
  Desarrollo: [
    ["project", "Crear proyecto", "Empezar un proyecto nuevo con su plantilla", "init nuevo vite npm create", "rocket"],
    ["scripts", "Scripts del proyecto", "Ejecutar los scripts de package.json", "npm run start build test", "play"],
    ["packages", "Dependencias", "Instalar, actualizar o quitar paquetes", "npm pnpm yarn bun node install remove", "package"],
    ["node", "Versiones de Node", "Ver y cambiar la versión de Node.js", "nvm node version", "code"],
    ["venv", "Entorno virtual Python", "Crear y activar un entorno virtual", "python venv pip virtualenv", "code"],
    ["variables", "Variables de entorno", "Consultar y definir variables de la sesión", "env export path variable", "code"],
    ["env", "Entorno", "Herramientas instaladas y el PATH", "path versiones programas instalados", "gear"],
  ],
  Docker: [
    ["containers", "Contenedores", "Ver, arrancar, detener y eliminar contenedores", "docker ps start stop", "box"],
    ["images", "Imágenes Docker", "Listar y quitar imágenes", "docker images rmi", "box"],
    ["volumes", "Volúmenes", "Consultar y eliminar volúmenes", "docker volume datos", "database"],
    ["logs", "Registros de Docker", "Seguir la salida de un contenedor", "docker logs salida", "list"],
    ["compose", "Docker Compose", "Levantar y detener los servicios del proyecto", "docker compose up down servicios", "box"],
  ],
  Red: [
    ["network", "Red", "Comprobar la conexión con un servidor", "ping internet conectividad", "globe"],
    ["ports", "Puertos abiertos", "Ver qué proceso escucha en cada puerto TCP", "localhost liberar puerto servidor", "plug"],
    ["dns", "Consultar DNS", "Ver a qué direcciones apunta un dominio", "nslookup dig dominio registro", "globe"],
    ["connections", "Conexiones activas", "Conexiones de red abiertas y sus programas", "netstat ss tcp", "activity"],
    ["http", "Peticiones HTTP", "Probar una API con GET, HEAD o POST", "curl api rest json", "upload"],
    ["interfaces", "Interfaces de red", "Direcciones IP y puertas de enlace", "ip ifconfig ipconfig adaptador", "server"],
  ],
  Sistema: [
    ["monitor", "Monitor de recursos", "Uso de CPU y memoria en este momento", "rendimiento ram carga", "activity"],
    ["processes", "Procesos", "Memoria, CPU y tareas en ejecución", "pid detener cerrar matar ram", "chip"],
    ["services", "Servicios", "Estado de los servicios del sistema", "systemctl daemon servicio", "server"],
    ["startup", "Programas de inicio", "Qué se abre al iniciar la sesión", "arranque autostart", "play"],
    ["hardware", "Hardware", "Procesador, memoria y discos del equipo", "cpu disco equipo", "chip"],
  ],
  Mantenimiento: [
    ["disk", "Espacio en disco", "Los archivos más grandes de la carpeta", "tamaño ocupado grande", "disk"],
    ["cache", "Cachés de desarrollo", "Consultar y limpiar las cachés de npm, pip y pnpm", "npm pip pnpm cache", "broom"],
    ["temp", "Archivos temporales", "Archivos antiguos de la carpeta temporal", "tmp temporales antiguos", "clock"],
    ["modules", "node_modules antiguos", "Proyectos con node_modules sin cambios recientes", "node_modules espacio", "package"],
  ],
  Utilidades: [
    ["uuid", "Generar UUID", "Identificadores aleatorios de la versión 4", "guid id aleatorio", "sparkles"],
    ["json", "Formatear JSON", "Validar, ordenar y compactar JSON", "json validar bonito", "code"],
    ["base64", "Base64", "Codificar y decodificar texto en Base64", "codificar decodificar", "code"],
    ["hash", "Calcular hash", "SHA-256, SHA-384 o SHA-512 de texto o archivos", "checksum huella", "key"],
    ["diff", "Comparar textos", "Diferencias línea a línea entre dos textos", "diff diferencias", "columns"],
  ],
  Automatización: [
    ["workflow", "Flujos de comandos", "Ordenar pasos, guardarlos y reutilizarlos", "secuencia automatizar tareas", "flow"],
    ["schedule", "Tareas programadas", "Crear y consultar tareas del sistema", "horario diaria programar cron", "clock"],
  ],
  Software: [["winget", "Aplicaciones con WinGet", "Buscar, instalar y actualizar aplicaciones", "winget instalar programas actualizar", "apps"]],
};

export const TOOLS: readonly ToolEntry[] = CATEGORIES.flatMap((category) =>
  TABLE[category].map(([id, title, description, keywords, icon]) => ({ id, title, description, keywords, category, icon })),
);

const BY_ID = new Map(TOOLS.map((t) => [t.id, t]));
export const TOOL_IDS: ReadonlySet<string> = new Set(BY_ID.keys());

export function toolById(id: string): ToolEntry | undefined {
  return BY_ID.get(id);
}

export const CATEGORY_ICONS: Record<Category, string> = {
  Archivos: "folder",
  Git: "branch",
  Desarrollo: "code",
  Docker: "box",
  Red: "globe",
  Sistema: "chip",
  Mantenimiento: "broom",
  Utilidades: "wrench",
  Automatización: "flow",
  Software: "apps",
};

// Extra words searched together with a tool's own texts.
const SYNONYMS: Record<string, string> = {
  git: "git push pull publicar subir cambios preparar commit stage",
  cache: "borrar cache limpiar disco",
  temp: "limpiar disco liberar espacio borrar temporales",
  disk: "que ocupa espacio disco carpetas grandes",
  duplicates: "buscar duplicados copias repetidos",
  ports: "liberar puerto matar proceso",
  modules: "proyectos inactivos limpiar disco",
  files: "crear carpeta nuevo archivo mover borrar",
  network: "probar conexion ping",
};

// The tools that show a built-in catalog action's result instead of a form.
export const BUILT_IN: Record<string, Action> = {
  // As the agent's card does: node_modules, .git and the like are hidden until asked for.
  disk: { type: "largeFiles", limit: 10, hideTechnical: true },
  scripts: { type: "listScripts" },
  git: { type: "gitStatus" },
};

// The text a search looks in, built and folded once per tool.
const HAYSTACK = new Map(
  TOOLS.map((t) => [t.id, foldText([t.title, t.description, t.keywords, t.category, SYNONYMS[t.id] ?? ""].join(" "))]),
);

export function suggestedTools(info: FolderInfo | undefined): string[] {
  const out: string[] = [];
  const kinds = info?.kinds ?? [];
  if (kinds.includes("Node.js")) out.push("scripts", "packages");
  if (kinds.includes("Docker")) out.push("containers", "compose", "logs");
  if (kinds.includes("Python")) out.push("venv");
  if (info?.git) out.push("git", "branches", "history");
  out.push("files", "disk", "processes", "ports", "network", "env", "monitor", "project", "workflow", "zip");
  return [...new Set(out)].slice(0, 10);
}

const OPENING = /^(?:npm i|npm install|instalar(?: paquete)?|añadir paquete)\s+((?:@[\w.-]+\/)?[A-Za-z0-9_.-]+)$/iu;

// The package a request such as «npm i @acme/ui» names, or null.
export function packageFromRequest(query: string): string | null {
  return OPENING.exec(query.trim())?.[1] ?? null;
}

const STOP_WORDS = new Set(["un", "una", "el", "la", "los", "las", "en", "de", "del", "mi", "para"]);

export function searchTools(query: string, info: FolderInfo | undefined): string[] {
  const candidates = [...new Set([...suggestedTools(info), ...TOOLS.map((t) => t.id)])];
  if (packageFromRequest(query) !== null) return ["packages"];
  const reduced = query
    .trim()
    .split(/\s+/u)
    .filter((w) => w !== "" && !STOP_WORDS.has(w.toLowerCase()))
    .join(" ");
  const kept = candidates.filter((id) => matchesFolded(HAYSTACK.get(id) ?? "", reduced));
  const byTitle = (id: string) => (matchesAllWords(BY_ID.get(id)?.title ?? "", query) ? 0 : 1);
  // Array sort is stable: the rest keep the candidate order.
  return kept.sort((a, b) => byTitle(a) - byTitle(b));
}

const collator = new Intl.Collator("es");

export function allToolsByTitle(): string[] {
  return [...TOOLS].sort((a, b) => collator.compare(a.title, b.title)).map((t) => t.id);
}
