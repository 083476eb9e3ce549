import { actions } from "../../lib/actions";
import { useStore } from "../../lib/store";
import { SavedCommandsAside } from "../../features/commands/aside";
import { Sidebar } from "../../features/folders";
import { SessionPane } from "./session-pane";
import { EmptyMain } from "./empty-main";
import { useFolderLook } from "./look";
import { Pane } from "./pane";
import { SplitHandle } from "./split-handle";
import { Toolbar } from "./toolbar";

function Workspace() {
  const split = useStore((s) => s.panes.length === 2);
  const ratio = useStore((s) => s.splitRatio);
  const folder = useStore((s) => s.folder);
  const splitDrop = useStore((s) => s.splitDrop);
  return (
    <main id="main" class="workspace" tabIndex={-1}>
      {split ? (
        <div class="split" style={{ "--split": `${ratio * 100}%` }}>
          <Pane index={0} />
          <SplitHandle ratio={ratio} onRatio={actions.setSplitRatio} />
          <Pane index={1} />
        </div>
      ) : folder ? (
        <SessionPane folder={folder} pane={0} />
      ) : (
        <EmptyMain />
      )}
      {splitDrop && (
        <div class="split-drop" aria-hidden="true">
          Suelta para abrir al lado
        </div>
      )}
    </main>
  );
}

export function AppLayout() {
  const zen = useStore((s) => s.zen);
  const sidebarOpen = useStore((s) => s.sidebarOpen);
  const dropOnSidebar = useStore((s) => s.dropOnSidebar);
  const split = useStore((s) => s.panes.length === 2);
  const folder = useStore((s) => s.folder);
  // With two panes each pane carries its own look; with one, the whole main column does.
  const look = useFolderLook(split ? null : folder);
  return (
    <div class={`app${zen ? " is-zen" : ""}${sidebarOpen ? "" : " is-sidebar-closed"}${dropOnSidebar ? " is-drop-sidebar" : ""}`}>
      <Sidebar />
      <div class="main-col" style={look.style} data-folder-theme={look.theme}>
        <Toolbar />
        <Workspace />
      </div>
      <SavedCommandsAside />
    </div>
  );
}
