// Above the field: the strip activity's agent panel and its view, as the layout hands them in,
// and the tools panel while it is open. It selects the strip activity itself, so the field
// below does not render for the strip's changes it does not show.

import type { ComponentChildren } from "preact";
import { stripActivity } from "../../lib/selectors";
import { useStore } from "../../lib/store";
import type { ComposerHosts } from "./hosts";

export function StripHost({ folder, hosts, children }: { folder: string; hosts: ComposerHosts; children?: ComponentChildren }) {
  const { AgentPanel, Strip } = hosts;
  const id = useStore((s) => stripActivity(s, folder));
  const activity = useStore((s) => (id ? s.activities[id] : undefined));
  // A tool waiting for approval is asked for by the panel; the strip stays hidden meanwhile.
  const pending = !!activity?.agent?.pending;
  return (
    <>
      {activity && AgentPanel && <AgentPanel key={activity.id} activity={activity} />}
      {activity && Strip && !pending && <Strip folder={folder} id={activity.id} />}
      {children}
    </>
  );
}
