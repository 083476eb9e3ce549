// The composer's drafts in the store's `drafts` map, by key; an empty text removes its draft and
// reply drafts are never kept.

import { setState } from "../../lib/store";
import { isReplyDraft } from "./derive";

export function storeDraft(key: string, text: string, start: number, end: number): void {
  if (isReplyDraft(key)) return;
  setState((s) => {
    const drafts = { ...s.drafts };
    if (text === "") delete drafts[key];
    else drafts[key] = { text, start, end };
    return { drafts };
  });
}
