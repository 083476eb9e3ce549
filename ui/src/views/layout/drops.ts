// Files and folders dragged in from the desktop. The window hands the page the drag as DOM drag
// events; the dropped items arrive as a "text/uri-list" of file: addresses.
export function pathsFromUriList(list: string): string[] {
  const out: string[] = [];
  for (const raw of list.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === "" || line.startsWith("#")) continue;
    let url: URL;
    try {
      url = new URL(line);
    } catch {
      continue;
    }
    if (url.protocol !== "file:" || (url.host !== "" && url.host !== "localhost")) continue;
    try {
      out.push(decodeURIComponent(url.pathname));
    } catch {
      /* a malformed escape: not a path we can name */
    }
  }
  return out;
}

export interface DropSink {
  over: (onSidebar: boolean) => void;
  leave: () => void;
  drop: (paths: string[], onSidebar: boolean) => void;
}

export function isOverSidebar(x: number, y: number): boolean {
  const el = document.elementFromPoint(x, y);
  return !!el?.closest(".sidebar");
}

function carriesFiles(e: DragEvent): boolean {
  const types = e.dataTransfer?.types;
  if (!types) return false;
  const list = Array.from(types as ArrayLike<string>);
  return list.includes("Files") || list.includes("text/uri-list");
}

// Installs the window's handlers; returns their removal.
export function installDrops(sink: DropSink, overSidebar = isOverSidebar): () => void {
  let depth = 0;
  const onOver = (e: DragEvent) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    if (e.type === "dragenter") depth++;
    if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
    sink.over(overSidebar(e.clientX, e.clientY));
  };
  const onLeave = (e: DragEvent) => {
    if (!carriesFiles(e)) return;
    depth = Math.max(0, depth - 1);
    if (depth === 0) sink.leave();
  };
  const onDrop = (e: DragEvent) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    depth = 0;
    const paths = pathsFromUriList(e.dataTransfer?.getData("text/uri-list") ?? "");
    sink.drop(paths, overSidebar(e.clientX, e.clientY));
  };
  window.addEventListener("dragenter", onOver);
  window.addEventListener("dragover", onOver);
  window.addEventListener("dragleave", onLeave);
  window.addEventListener("drop", onDrop);
  return () => {
    window.removeEventListener("dragenter", onOver);
    window.removeEventListener("dragover", onOver);
    window.removeEventListener("dragleave", onLeave);
    window.removeEventListener("drop", onDrop);
  };
}
