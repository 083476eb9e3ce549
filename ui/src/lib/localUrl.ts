// The first address of this machine in a command's output (a dev server's banner, say), for
// the button that opens it in the browser.

const LOCAL_URL = /https?:\/\/(?:localhost|127\.0\.0\.1|0\.0\.0\.0|\[::1\])(?::\d{2,5})?/gi;
const PATH = /^\/[^\s"'<>)\]]*/;

export function findLocalUrl(text: string): string | null {
  LOCAL_URL.lastIndex = 0;
  for (let m = LOCAL_URL.exec(text); m; m = LOCAL_URL.exec(text)) {
    const rest = text.slice(m.index + m[0].length);
    // "localhost.example.com" or "localhost:123456" is another host or no port at all.
    if (/^(?:[\w:-]|\.[\w-])/.test(rest)) continue;
    const path = PATH.exec(rest)?.[0] ?? "";
    // A server on every interface is opened, and so named, through the loopback name.
    return (m[0].replace(/0\.0\.0\.0/, "localhost") + path).replace(/[.,;]+$/, "");
  }
  return null;
}
