// How a feature keeps its own page state in the one store.
//
// A feature declares its fields on `PageState` and registers their first values once, from its
// `state.ts`:
//
//   declare module "../../lib/store/state" {
//     interface PageState { paletteOpen: boolean }
//   }
//   defineSlice({ initial: () => ({ paletteOpen: false }), modal: (s) => s.paletteOpen });
//
// The feature's views read the fields with `useStore` and its actions change them with
// `setState`, like any other field. `changed` sees every change (to keep a field in local
// storage); `modal` tells `isModalOpen` that the slice shows a dialog. Fields that another
// feature must set belong to the core state instead (state.ts), as requests.

import type { PageState } from "./state";

export interface SliceSpec<K extends keyof PageState> {
  initial: () => Pick<PageState, K>;
  changed?: (part: Partial<PageState>, next: PageState) => void;
  modal?: (state: PageState) => boolean;
}

type AnySlice = SliceSpec<keyof PageState>;
const slices: AnySlice[] = [];
// The store registers itself here; slices defined after it started add their fields to it.
let adopt: ((initial: Partial<PageState>) => void) | null = null;

export function defineSlice<K extends keyof PageState>(spec: SliceSpec<K>): void {
  slices.push(spec as unknown as AnySlice);
  adopt?.(spec.initial());
}

export function sliceInitials(): Partial<PageState> {
  return Object.assign({}, ...slices.map((s) => s.initial()));
}

export function sliceChanged(part: Partial<PageState>, next: PageState): void {
  for (const s of slices) s.changed?.(part, next);
}

export function sliceModal(state: PageState): boolean {
  return slices.some((s) => s.modal?.(state) ?? false);
}

export function onSliceDefined(take: (initial: Partial<PageState>) => void): void {
  adopt = take;
}
