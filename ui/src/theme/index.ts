export * from "./palettes";
export * from "./looks";
export * from "./fonts";
export * from "./app-theme";
