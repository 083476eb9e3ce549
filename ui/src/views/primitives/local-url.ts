// The first web address on this machine in a text (a dev server a command printed, for example).
const LOCAL_URL = /https?:\/\/(?:localhost|127\.0\.0\.1|0\.0\.0\.0|\[::1\])(?::\d{2,5})?(?![\w-]|\.[\w-]|:\d)(?:\/[^\s"'<>)\]]*)?/i;

export function findLocalUrl(text: string): string | null {
  const m = LOCAL_URL.exec(text);
  return m ? m[0].replace(/[.,;]+$/, "") : null;
}
