// Every page test file: the views that load on first use are loaded before its tests run, so a
// test sees the page whole at once, as a person does a moment after start.

import { beforeAll } from "vitest";
import { preloadLazyViews } from "../lazy-view";

beforeAll(preloadLazyViews);
