// The page's package record as the build knows it.
declare const __TEVASK_VERSION__: string;

export const PACKAGE_INFO = { version: __TEVASK_VERSION__ } as const;
