// Views loaded the first time they are wanted, so the page's start-up script holds only what
// its first screen draws. Their modules come from the same embedded files as the rest of the
// page.

import type { ComponentType, JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { useStore, type PageState } from "./store";

export interface LazyView<P> {
  (props: P): JSX.Element | null;
  // Starts the load now (a test, or a view about to be asked for).
  preload: () => Promise<void>;
}

const created = new Set<LazyView<never>>();

// Loads every lazy view made so far: page tests draw the page as it is once all are loaded.
export async function preloadLazyViews(): Promise<void> {
  await Promise.all([...created].map((v) => v.preload()));
}

// `wanted` says from the store when the view must show (its own module shows or hides itself
// once loaded); without it the view loads the first time it renders. A failed load is tried
// again the next time the view is wanted.
export function lazyView<P extends object>(load: () => Promise<ComponentType<P>>, wanted?: (s: PageState) => boolean): LazyView<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<void> | null = null;
  const preload = () =>
    (pending ??= load().then(
      (view) => {
        loaded = view;
      },
      (e) => {
        pending = null;
        throw e;
      },
    ));
  function Lazy(props: P) {
    const want = useStore((s) => (wanted ? !!wanted(s) : true));
    const [, ready] = useState(0);
    useEffect(() => {
      if (!want || loaded) return;
      let current = true;
      preload().then(
        () => current && ready((n) => n + 1),
        () => {},
      );
      return () => {
        current = false;
      };
    }, [want]);
    const View = loaded;
    return View ? <View {...props} /> : null;
  }
  Lazy.preload = preload;
  created.add(Lazy as LazyView<never>);
  return Lazy;
}
