export * from "./placement";
export * from "./focus-trap";
export * from "./roving";
export * from "./portal";
export * from "./icons";
export * from "./controls";
export { findLocalUrl } from "../lib/localUrl";
