import { options, render } from "preact";
import { applyEvent, getState, setState } from "./lib/store";
import { armKeyboardMode, initAppearance, preloadDefaultMono, resolveLook } from "./theme";
import { setLookResolver } from "./lib/selectors";
import { AppRoot } from "./views/layout/app-root";
import { ErrorBoundary } from "./views/layout/error-boundary";
import { armLeaveAnimation } from "./views/layout/leave";

// Appearance first (the boot script already set the mode), then the keyboard and leave hooks,
// then the terminal face: the first render never measures cells with a face still loading.
export async function bootstrap(): Promise<void> {
  setLookResolver(resolveLook);
  initAppearance();
  armKeyboardMode();
  armLeaveAnimation();
  await preloadDefaultMono();
  // Only a window driven by WebDriver (test builds) says so: the benchmarks read and fill the
  // store and count renders through Preact's hooks from outside the page's modules.
  if (navigator.webdriver) Object.assign(window, { __TEVASK_PAGE__: { getState, setState, applyEvent, options } });
  render(
    <ErrorBoundary>
      <AppRoot />
    </ErrorBoundary>,
    document.getElementById("root")!,
  );
}

void bootstrap();
