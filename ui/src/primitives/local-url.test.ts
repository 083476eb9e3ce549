import { expect, it } from "vitest";
import { findLocalUrl } from ".";

it.each([
  ["Servidor listo en http://localhost:5173/.", "http://localhost:5173/"],
  ["Abre http://localhost.", "http://localhost"],
  ["Local: HTTPS://127.0.0.1:8443/app?x=1, y más", "HTTPS://127.0.0.1:8443/app?x=1"],
  ["on http://0.0.0.0:3000; ready", "http://localhost:3000"],
  ["(http://[::1]:8080/path)", "http://[::1]:8080/path"],
  ['url="http://localhost:4000/a"', "http://localhost:4000/a"],
  ["<http://localhost:9000/x>", "http://localhost:9000/x"],
  ["[http://localhost:1234]", "http://localhost:1234"],
  ["primero http://localhost:1111 luego http://localhost:2222", "http://localhost:1111"],
  ["http://example.com:3000/", null],
  ["http://localhost.evil.com/", null],
  ["http://127.0.0.10:80/", null],
  ["http://localhost:1/", null],
  ["http://localhost:123456/", null],
  ["ftp://localhost:21/", null],
  ["sin dirección", null],
])("%s", (text, url) => expect(findLocalUrl(text)).toBe(url));
