import { useMemo } from "preact/hooks";
import { lookStyle, type ResolvedLook } from "../../theme";
import { lookOf } from "../../lib/selectors";
import { useStore } from "../../lib/store";

const NONE: Record<string, string> = {};

// The inline tokens and theme attribute of an area that shows one folder (or none).
export function useFolderLook(folder: string | null): { style: Record<string, string>; theme: string | undefined } {
  const look = useStore((s) => (folder ? (lookOf(s, folder) as ResolvedLook) : null));
  return useMemo(() => (look ? { style: lookStyle(look), theme: look.theme ?? undefined } : { style: NONE, theme: undefined }), [look]);
}
