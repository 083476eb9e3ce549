// A name that turns into a field for renaming: Enter ends it, Escape abandons it and gives the
// focus back to its button, leaving the field sends the text. Written for a window (WebKitGTK)
// that fires no blur for a focused field that goes away, and honours autofocus only once a page.

import { useLayoutEffect, useRef, useState } from "preact/hooks";

export function useRename(commit: (value: string) => void) {
  const [renaming, setRenaming] = useState(false);
  const abandon = useRef(false);
  const refocus = useRef(false);
  const field = useRef<HTMLInputElement | null>(null);
  const button = useRef<HTMLButtonElement | null>(null);
  useLayoutEffect(() => {
    if (renaming) field.current?.focus();
    else if (refocus.current) button.current?.focus();
    refocus.current = false;
  }, [renaming]);
  return {
    renaming,
    button,
    // Each rename starts clean: the flag an Escape set may still stand, no blur having cleared it.
    start: () => {
      abandon.current = false;
      setRenaming(true);
    },
    // What the field takes: its focus, its text selected on focus, and its keys and leaving.
    fieldProps: {
      ref: field,
      onFocus: (e: FocusEvent) => (e.currentTarget as HTMLInputElement).select(),
      onKeyDown: (e: KeyboardEvent) => {
        if (e.key === "Enter") {
          e.preventDefault();
          (e.currentTarget as HTMLInputElement).blur();
        } else if (e.key === "Escape") {
          e.preventDefault();
          abandon.current = true;
          refocus.current = true;
          setRenaming(false);
        }
      },
      onBlur: (e: FocusEvent) => {
        setRenaming(false);
        if (abandon.current) {
          abandon.current = false;
          return;
        }
        commit((e.currentTarget as HTMLInputElement).value);
      },
    },
  };
}
