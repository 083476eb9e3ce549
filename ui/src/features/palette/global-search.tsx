// "Buscar en todas las sesiones": requests, commands and output in the page at once, then the
// saved full outputs the core finds, once the person stops typing.

import "./state";
import { useEffect, useMemo, useState } from "preact/hooks";
import { actions } from "../../lib/actions";
import { formatClock } from "../../lib/format";
import { printable } from "../../lib/printable";
import { sessionName } from "../../lib/selectors";
import { getState, setState, useStore } from "../../lib/store";
import { Icon } from "../../primitives";
import { Finder } from "./finder";
import { matcher, type Matcher } from "./fold";
import { Highlighted } from "./highlight";
import { useSavedMatches } from "./saved-search";
import { mergeHits, MIN_QUERY, pageHits, type SearchHit } from "./search";

export function GlobalSearch() {
  const open = useStore((s) => s.searchOpen);
  return open ? <SearchDialog /> : null;
}

const TITLE = "Buscar en todas las sesiones";

function SearchDialog() {
  // The seed is taken once and cleared, so a later opening starts empty.
  const [query, setQuery] = useState(() => getState().searchSeed);
  useEffect(() => {
    if (getState().searchSeed) setState({ searchSeed: "" });
  }, []);
  const activities = useStore((s) => s.activities);
  const order = useStore((s) => s.order);
  const folders = useStore((s) => s.folders);
  const folderMeta = useStore((s) => s.folderMeta);
  const trimmed = query.trim();
  const m = useMemo(() => matcher(trimmed), [trimmed]);
  const enough = [...m.folded].length >= MIN_QUERY;

  // The saved outputs answer for the latest query only; until then none of theirs is shown.
  const saved = useSavedMatches(trimmed, enough);

  // Live output is read as it is when the hits are made: every chunk of it must not search again.
  const page = useMemo(() => (enough ? pageHits({ activities, order, folders, outputs: getState().outputs }, m) : []), [enough, m, activities, order, folders]);
  const running = enough && saved?.query !== trimmed;
  const hits = useMemo(
    () => (enough ? mergeHits({ activities, order, folders, outputs: {} }, page, running || !saved ? [] : saved.matches) : []),
    [enough, page, saved, running, activities, folders],
  );

  // Each hit names its session; the names are looked up once per folder and render.
  const names = useMemo(() => {
    const known = new Map<string, string>();
    return (folder: string) => {
      let name = known.get(folder);
      if (name === undefined) known.set(folder, (name = sessionName(getState(), folder)));
      return name;
    };
  }, [folderMeta, hits]);

  const close = () => setState({ searchOpen: false });
  const choose = (h: SearchHit) => {
    close();
    if (h.run < 0) return void actions.revealActivity(h.id);
    const a = getState().activities[h.id];
    setState({
      workDialog: {
        kind: "history",
        folder: h.folder,
        terminal: a?.session ?? null,
        hit: { id: h.id, run: h.run, query: trimmed, line: h.line ?? null, snippet: h.snippet },
      },
    });
  };

  return (
    <Finder
      title={TITLE}
      placeholder={TITLE}
      inputLabel={TITLE}
      class="search"
      query={query}
      onQuery={setQuery}
      items={hits}
      itemKey={(h: SearchHit) => h.key}
      onClose={close}
      onChoose={choose}
      render={(h: SearchHit) => <HitRow hit={h} m={m} name={names(h.folder)} />}
    >
      {enough && hits.length === 0 && (
        <p class="finder__empty" role="status">
          {running ? "Buscando en salidas completas…" : `Nada coincide con «${printable(trimmed)}».`}
        </p>
      )}
    </Finder>
  );
}

function HitRow({ hit, m, name }: { hit: SearchHit; m: Matcher; name: string }) {
  return (
    <div class="hit">
      <div class="hit__head">
        <span class="hit__title mono">{printable(hit.title)}</span>
        <span class="hit__session">
          <Icon name="folder" size={12} />
          {printable(name)}
        </span>
        <span class="hit__time">{formatClock(hit.time)}</span>
      </div>
      <div class="hit__line">
        <span class="tag">{printable(hit.where)}</span>
        <span class="hit__snippet">
          <Highlighted text={hit.snippet} m={m} limit={1} />
        </span>
      </div>
    </div>
  );
}
