import { useEffect, useMemo, useReducer, useRef } from "preact/hooks";
import type { ToolsPanelModel } from "./panel-model";

// The panel's model, made once, drawing the component again at each change until it unmounts.
export function usePanelModel(init: () => ToolsPanelModel): ToolsPanelModel {
  const model = useMemo(init, []);
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const drawn = useRef(model.state);
  drawn.current = model.state;
  useEffect(() => {
    const off = model.subscribe(() => bump(0));
    // Effects wait for a paint, which a loaded machine delays: a click on a row before then
    // changed the state unseen.
    if (model.state !== drawn.current) bump(0);
    return () => {
      off();
      // Late answers of whatever is still awaited are dropped from here on.
      model.dispose();
    };
  }, []);
  return model;
}
