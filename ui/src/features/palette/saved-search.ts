// The core's search of the saved full outputs, as the global search and the run history's filter
// ask for it: once the person stops typing, for the latest query only.

import { useEffect, useState } from "preact/hooks";
import { api } from "../../lib/api";
import type { OutputMatch } from "../../lib/types";
import { SAVED_SEARCH_DELAY_MS } from "./search";

export interface SavedMatches {
  query: string;
  matches: OutputMatch[];
}

// The answer for `query` (every folder's logs, or `folder`'s), null until it came; an older
// query's answer is dropped, and a failed search answers none. Nothing is asked unless `enough`.
export function useSavedMatches(query: string, enough: boolean, folder?: string): SavedMatches | null {
  const [saved, setSaved] = useState<SavedMatches | null>(null);
  useEffect(() => {
    setSaved(null);
    if (!enough) return;
    let current = true;
    const timer = setTimeout(() => {
      api.searchOutputs(query, folder).then(
        (matches) => current && setSaved({ query, matches: Array.isArray(matches) ? matches : [] }),
        () => current && setSaved({ query, matches: [] }),
      );
    }, SAVED_SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [query, enough, folder]);
  return saved;
}
