// Realistic run output and requests for the page's benchmarks, the same for a seed: build and
// test logs, installs and servers, with the odd accented word. Each function stands alone (no
// outside names), so a benchmark can also hand its source to the window.

export function outputOf(seed) {
  let x = (seed * 2654435761) >>> 0 || 1;
  const next = () => ((x = (x * 1103515245 + 12345) >>> 0), x);
  const pick = (list) => list[next() % list.length];
  const files = ["src/main.ts", "src/app/router.tsx", "lib/parser.c", "tests/api.test.js", "server/index.mjs", "docs/guía.md"];
  const lines = [
    () => `> tarea@1.0.${next() % 20} build`,
    () => `vite v6.0.${next() % 9} building for production...`,
    () => `✓ ${next() % 900} modules transformed.`,
    () => `dist/assets/index-${(next() % 0xffffff).toString(16)}.js   ${(next() % 900) / 10} kB │ gzip: ${(next() % 300) / 10} kB`,
    () => `npm WARN deprecated paquete-${next() % 50}@${next() % 9}.0.0: ya no se mantiene`,
    () => `added ${next() % 400} packages, and audited ${next() % 900} packages in ${next() % 20}s`,
    () => `  ✓ ${pick(files)} (${next() % 40} tests) ${next() % 900}ms`,
    () => `  ✗ ${pick(files)} > la función devuelve un error de validación`,
    () => `    at Object.<anonymous> (${pick(files)}:${next() % 400}:${next() % 80})`,
    () => `gcc -O2 -Wall -c ${pick(files)} -o build/objeto-${next() % 99}.o`,
    () => `warning: variable 'contador' set but not used [-Wunused-but-set-variable]`,
    () => `[${String(next() % 24).padStart(2, "0")}:${String(next() % 60).padStart(2, "0")}] GET /api/usuarios/${next() % 1000} 200 ${next() % 90}ms`,
    () => `Compilación terminada con ${next() % 5} avisos.`,
    () => `  Local:   http://localhost:${5000 + (next() % 4000)}/`,
  ];
  const count = 20 + (next() % 180);
  const out = [];
  for (let i = 0; i < count; i++) out.push(pick(lines)());
  return out.join("\n") + "\n";
}

export function requestOf(seed) {
  const asks = [
    "arranca el servidor de desarrollo",
    "¿por qué falla la compilación?",
    "instala las dependencias del proyecto",
    "borra la carpeta de compilación y vuelve a empezar",
    "enséñame los archivos más grandes",
    "sube los cambios a la rama principal",
    "¿qué versión de node tengo?",
  ];
  return `${asks[seed % asks.length]} (petición ${seed})`;
}
