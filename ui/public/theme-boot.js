// Applies the saved app theme before the first paint, so the page never flashes the wrong one.
(function () {
  var pref = "system";
  try {
    var stored = window.localStorage.getItem("tevask-theme");
    if (stored === "light" || stored === "dark" || stored === "system") pref = stored;
  } catch (e) {
    /* storage unavailable: keep following the system */
  }
  var dark =
    pref === "dark" ||
    (pref === "system" &&
      !!window.matchMedia &&
      window.matchMedia("(prefers-color-scheme: dark)").matches);
  document.documentElement.setAttribute("data-theme", dark ? "dark" : "light");
})();
