// The ready-made commands the editor offers. Placeholders carry no quotes of their own: the core
// quotes every value for the shell that runs the line, so a value with an apostrophe, a "$" or a
// space stays one word.

export type CommandIcon =
  | "terminal"
  | "play"
  | "hammer"
  | "flask"
  | "rocket"
  | "broom"
  | "package"
  | "branch"
  | "download"
  | "upload"
  | "server"
  | "database"
  | "bug"
  | "refresh"
  | "search"
  | "sparkles";

export interface CommandTemplate {
  title: string;
  icon: CommandIcon;
  // The POSIX-shell form, also used on Windows when there is no `win` form.
  command: string;
  win?: string;
  confirm?: true;
}

export const TEMPLATE_CATEGORIES = [
  "Desarrollo",
  "Git",
  "Docker",
  "Datos",
  "Archivos",
  "Sistema",
  "Red",
  "Programas",
  "Limpieza",
] as const;

export type TemplateCategory = (typeof TEMPLATE_CATEGORIES)[number];

export interface TemplateGroup {
  name: string;
  category: TemplateCategory;
  // A project kind as the folder information names it, or "Git" for a repository.
  kind?: string;
  templates: CommandTemplate[];
}

type Extra = { win?: string; confirm?: true };
const t = (title: string, icon: CommandIcon, command: string, extra: Extra = {}): CommandTemplate => ({
  title,
  icon,
  command,
  ...extra,
});
const ask = { confirm: true } as const;
const win = (form: string, confirm?: true): Extra => (confirm ? { win: form, confirm } : { win: form });

export const TEMPLATE_GROUPS: readonly TemplateGroup[] = [
  {
    name: "Node.js",
    category: "Desarrollo",
    kind: "Node.js",
    templates: [
      t("Instalar dependencias", "package", "npm install"),
      t("Arrancar en desarrollo", "play", "npm run dev"),
      t("Arrancar", "play", "npm start"),
      t("Compilar", "hammer", "npm run build"),
      t("Pasar los tests", "flask", "npm test"),
      t("Revisar el código", "search", "npm run lint"),
      t("Ver los scripts", "search", "npm run"),
      t("Añadir un paquete", "package", "npm install {{paquete}}"),
      t("Añadir paquete de desarrollo", "package", "npm install --save-dev {{paquete}}"),
      t("Quitar un paquete", "broom", "npm uninstall {{paquete}}", ask),
      t("Paquetes desactualizados", "search", "npm outdated"),
      t("Actualizar paquetes", "refresh", "npm update"),
      t("Revisar vulnerabilidades", "bug", "npm audit"),
      t("Instalación limpia", "package", "npm ci"),
      t("Ejecutar sin instalar", "play", "npx {{paquete}}"),
      t("Publicar el paquete", "rocket", "npm publish", ask),
    ],
  },
  {
    name: "pnpm, Yarn y Bun",
    category: "Desarrollo",
    kind: "Node.js",
    templates: [
      t("Instalar con pnpm", "package", "pnpm install"),
      t("Arrancar con pnpm", "play", "pnpm dev"),
      t("Añadir con pnpm", "package", "pnpm add {{paquete}}"),
      t("Instalar con Yarn", "package", "yarn install"),
      t("Arrancar con Yarn", "play", "yarn dev"),
      t("Añadir con Yarn", "package", "yarn add {{paquete}}"),
      t("Instalar con Bun", "package", "bun install"),
      t("Arrancar con Bun", "play", "bun run dev"),
      t("Ejecutar un archivo con Bun", "play", "bun run {{archivo}}"),
    ],
  },
  {
    name: "Crear proyectos",
    category: "Desarrollo",
    templates: [
      t("Proyecto con Vite", "sparkles", "npm create vite@latest {{nombre}}"),
      t("Proyecto con Next.js", "sparkles", "npx create-next-app@latest {{nombre}}"),
      t("Proyecto con Astro", "sparkles", "npm create astro@latest {{nombre}}"),
      t("package.json vacío", "package", "npm init -y"),
      t("Proyecto de Rust", "sparkles", "cargo new {{nombre}}"),
      t("Proyecto de Python con uv", "sparkles", "uv init {{nombre}}"),
      t("Módulo de Go", "sparkles", "go mod init {{modulo}}"),
      t("Consola de .NET", "sparkles", "dotnet new console -o {{nombre}}"),
      t("Repositorio de Git", "branch", "git init"),
    ],
  },
  {
    name: "Python",
    category: "Desarrollo",
    kind: "Python",
    templates: [
      t("Crear entorno virtual", "package", "python3 -m venv .venv", win("python -m venv .venv")),
      t("Activar el entorno", "play", "source .venv/bin/activate", win(".venv\\Scripts\\Activate.ps1")),
      t("Instalar requisitos", "package", "pip install -r requirements.txt"),
      t("Añadir un paquete", "package", "pip install {{paquete}}"),
      t("Guardar requisitos", "upload", "pip freeze > requirements.txt", win("pip freeze | Out-File -Encoding utf8 requirements.txt")),
      t("Paquetes desactualizados", "search", "pip list --outdated"),
      t("Ejecutar un script", "play", "python3 {{archivo}}", win("python {{archivo}}")),
      t("Pasar los tests", "flask", "python3 -m pytest", win("python -m pytest")),
      t("Revisar con Ruff", "search", "ruff check ."),
      t("Formatear con Ruff", "sparkles", "ruff format ."),
      t("Sincronizar con uv", "refresh", "uv sync"),
      t("Ejecutar con uv", "play", "uv run {{archivo}}"),
      t("Servidor de Django", "server", "python3 manage.py runserver", win("python manage.py runserver")),
      t("Servir esta carpeta", "server", "python3 -m http.server {{puerto}}", win("python -m http.server {{puerto}}")),
    ],
  },
  {
    name: "Rust",
    category: "Desarrollo",
    kind: "Rust",
    templates: [
      t("Compilar", "hammer", "cargo build"),
      t("Comprobar rápido", "search", "cargo check"),
      t("Ejecutar", "play", "cargo run"),
      t("Pasar los tests", "flask", "cargo test"),
      t("Revisar el código", "search", "cargo clippy"),
      t("Formatear", "sparkles", "cargo fmt"),
      t("Compilar para producción", "rocket", "cargo build --release"),
      t("Añadir una dependencia", "package", "cargo add {{crate}}"),
      t("Actualizar dependencias", "refresh", "cargo update"),
    ],
  },
  {
    name: "Go",
    category: "Desarrollo",
    kind: "Go",
    templates: [
      t("Ejecutar", "play", "go run ."),
      t("Compilar", "hammer", "go build ./..."),
      t("Pasar los tests", "flask", "go test ./..."),
      t("Ordenar dependencias", "broom", "go mod tidy"),
      t("Añadir una dependencia", "package", "go get {{paquete}}"),
      t("Formatear", "sparkles", "go fmt ./..."),
      t("Revisar el código", "search", "go vet ./..."),
    ],
  },
  {
    name: "Java",
    category: "Desarrollo",
    kind: "Java",
    templates: [
      t("Compilar con Maven", "hammer", "mvn package"),
      t("Tests con Maven", "flask", "mvn test"),
      t("Arrancar Spring Boot", "play", "mvn spring-boot:run"),
      t("Compilar con Gradle", "hammer", "./gradlew build"),
      t("Tests con Gradle", "flask", "./gradlew test"),
      t("Arrancar con Gradle", "play", "./gradlew bootRun"),
    ],
  },
  {
    name: ".NET",
    category: "Desarrollo",
    templates: [
      t("Compilar", "hammer", "dotnet build"),
      t("Ejecutar", "play", "dotnet run"),
      t("Ejecutar y recargar", "refresh", "dotnet watch run"),
      t("Pasar los tests", "flask", "dotnet test"),
      t("Restaurar paquetes", "package", "dotnet restore"),
      t("Añadir un paquete", "package", "dotnet add package {{paquete}}"),
    ],
  },
  {
    name: "PHP",
    category: "Desarrollo",
    kind: "PHP",
    templates: [
      t("Instalar dependencias", "package", "composer install"),
      t("Añadir un paquete", "package", "composer require {{paquete}}"),
      t("Servidor de Laravel", "server", "php artisan serve"),
      t("Migrar la base de datos", "database", "php artisan migrate"),
      t("Servidor de PHP", "server", "php -S localhost:{{puerto}}"),
    ],
  },
  {
    name: "Ruby",
    category: "Desarrollo",
    kind: "Ruby",
    templates: [
      t("Instalar gemas", "package", "bundle install"),
      t("Servidor de Rails", "server", "bin/rails server", win("ruby bin/rails server")),
      t("Migrar la base de datos", "database", "bin/rails db:migrate", win("ruby bin/rails db:migrate")),
      t("Pasar los tests", "flask", "bundle exec rake test"),
    ],
  },
  {
    name: "Día a día",
    category: "Git",
    kind: "Git",
    templates: [
      t("Estado de Git", "branch", "git status"),
      t("Bajar cambios", "download", "git pull"),
      t("Subir cambios", "upload", "git push"),
      t("Guardar todos los cambios", "sparkles", "git add -A && git commit -m {{mensaje}}", win("git add -A; git commit -m {{mensaje}}")),
      t("Ver diferencias", "search", "git diff"),
      t("Últimos commits", "search", "git log --oneline -n 20"),
      t("Historial en árbol", "branch", "git log --oneline --graph --all -n 40"),
      t("Cambiar de rama", "branch", "git switch {{rama}}"),
      t("Crear una rama", "branch", "git switch -c {{rama}}"),
      t("Ver las ramas", "branch", "git branch -a"),
      t("Actualizar ramas remotas", "refresh", "git fetch --all --prune"),
      t("Apartar cambios", "package", "git stash"),
      t("Recuperar lo apartado", "upload", "git stash pop"),
      t("Clonar un repositorio", "download", "git clone {{url}}"),
    ],
  },
  {
    name: "Deshacer",
    category: "Git",
    kind: "Git",
    templates: [
      t("Descartar cambios de un archivo", "refresh", "git restore {{archivo}}", ask),
      t("Quitar del próximo commit", "refresh", "git restore --staged {{archivo}}"),
      t("Corregir el último commit", "sparkles", "git commit --amend --no-edit", ask),
      t("Deshacer el último commit", "refresh", "git reset --soft HEAD~1", ask),
      t("Revertir un commit", "refresh", "git revert --no-edit {{commit}}"),
      t("Borrar una rama", "broom", "git branch -d {{rama}}", ask),
      t("Igualar con el remoto", "refresh", "git fetch; git reset --hard '@{u}'", ask),
    ],
  },
  {
    name: "Ramas y versiones",
    category: "Git",
    kind: "Git",
    templates: [
      t("Fusionar una rama", "branch", "git merge {{rama}}"),
      t("Rebasar sobre una rama", "branch", "git rebase {{rama}}"),
      t("Traer un commit", "branch", "git cherry-pick {{commit}}"),
      t("Etiquetar versión", "sparkles", "git tag {{version}}"),
      t("Subir la etiqueta", "upload", "git push origin {{version}}"),
      t("Quién cambió cada línea", "search", "git blame {{archivo}}"),
      t("Commits por persona", "search", "git shortlog -sn HEAD"),
      t("Buscar en el historial", "search", "git log --oneline -i --grep {{texto}}"),
    ],
  },
  {
    name: "GitHub",
    category: "Git",
    templates: [
      t("Crear pull request", "upload", "gh pr create --fill"),
      t("Ver pull requests", "search", "gh pr list"),
      t("Probar una pull request", "branch", "gh pr checkout {{numero}}"),
      t("Estado de los checks", "search", "gh pr checks"),
      t("Seguir la CI", "refresh", "gh run watch"),
      t("Ver issues", "search", "gh issue list"),
      t("Abrir en el navegador", "rocket", "gh browse"),
      t("Clonar de GitHub", "download", "gh repo clone {{repo}}"),
    ],
  },
  {
    name: "Docker Compose",
    category: "Docker",
    kind: "Docker",
    templates: [
      t("Levantar servicios", "play", "docker compose up -d"),
      t("Levantar y reconstruir", "hammer", "docker compose up -d --build"),
      t("Parar servicios", "broom", "docker compose down", ask),
      t("Ver los registros", "search", "docker compose logs -f"),
      t("Estado de los servicios", "server", "docker compose ps"),
      t("Reiniciar servicios", "refresh", "docker compose restart"),
      t("Bajar imágenes nuevas", "download", "docker compose pull"),
      t("Entrar en un servicio", "terminal", "docker compose exec {{servicio}} sh"),
    ],
  },
  {
    name: "Contenedores",
    category: "Docker",
    templates: [
      t("Contenedores en marcha", "server", "docker ps"),
      t("Todos los contenedores", "server", "docker ps -a"),
      t("Registros de un contenedor", "search", "docker logs -f {{contenedor}}"),
      t("Entrar en un contenedor", "terminal", "docker exec -it {{contenedor}} sh"),
      t("Parar un contenedor", "broom", "docker stop {{contenedor}}", ask),
      t("Consumo en directo", "server", "docker stats"),
      t("Ver imágenes", "package", "docker images"),
      t("Construir una imagen", "hammer", "docker build -t {{imagen}} ."),
      t("Probar una imagen", "play", "docker run --rm -it {{imagen}}"),
      t("Espacio que ocupa", "search", "docker system df"),
      t("Limpiar lo que no se usa", "broom", "docker system prune -f", ask),
    ],
  },
  {
    name: "Kubernetes",
    category: "Docker",
    templates: [
      t("Contexto actual", "server", "kubectl config current-context"),
      t("Ver los pods", "server", "kubectl get pods"),
      t("Ver los servicios", "server", "kubectl get services"),
      t("Registros de un pod", "search", "kubectl logs -f {{pod}}"),
      t("Detalle de un pod", "search", "kubectl describe pod {{pod}}"),
      t("Aplicar un manifiesto", "rocket", "kubectl apply -f {{archivo}}", ask),
      t("Abrir un puerto local", "server", "kubectl port-forward {{pod}} {{puerto}}:{{puerto}}"),
    ],
  },
  {
    name: "Bases de datos",
    category: "Datos",
    templates: [
      t("Conectar a PostgreSQL", "database", "psql -h localhost -U {{usuario}} {{base}}"),
      t("Copia de PostgreSQL", "download", "pg_dump -h localhost -U {{usuario}} -f {{archivo}} {{base}}"),
      t("Conectar a MySQL", "database", "mysql -u {{usuario}} -p {{base}}"),
      t("Copia de MySQL", "download", "mysqldump -u {{usuario}} -p --result-file={{archivo}} {{base}}"),
      t("Abrir SQLite", "database", "sqlite3 {{archivo}}"),
      t("Comprobar Redis", "database", "redis-cli ping"),
      t("Consola de Redis", "terminal", "redis-cli"),
      t("Conectar a MongoDB", "database", "mongosh {{url}}"),
    ],
  },
  {
    name: "JSON y texto",
    category: "Datos",
    templates: [
      t("Ver JSON bonito", "search", "jq . {{archivo}}", win("Get-Content {{archivo}} | ConvertFrom-Json | ConvertTo-Json -Depth 20")),
      t("Contar líneas", "search", "wc -l {{archivo}}", win("(Get-Content {{archivo}}).Count")),
      t("Primeras líneas", "search", "head -n 20 {{archivo}}", win("Get-Content {{archivo}} -TotalCount 20")),
      t("Comparar dos archivos", "search", "diff {{archivo}} {{otro}}", win("Compare-Object (Get-Content {{archivo}}) (Get-Content {{otro}})")),
    ],
  },
  {
    name: "Explorar",
    category: "Archivos",
    templates: [
      t("Listar con ocultos", "search", "ls -la", win("Get-ChildItem -Force")),
      t("Árbol de carpetas", "branch", "find . -maxdepth 2 -type d -not -path '*/.*'", win("tree")),
      t("Buscar un archivo", "search", "find . -iname {{nombre}}", win("Get-ChildItem -Recurse -Filter {{nombre}}")),
      t("Buscar texto", "search", "grep -rn {{texto}} .", win("Get-ChildItem -Recurse -File | Select-String -Pattern {{texto}}")),
      t("Buscar texto con ripgrep", "search", "rg {{texto}}"),
      t("Ver un archivo", "search", "cat {{archivo}}", win("Get-Content {{archivo}}")),
      t("Seguir un registro", "search", "tail -f {{archivo}}", win("Get-Content {{archivo}} -Wait -Tail 20")),
      t("Abrir esta carpeta", "play", "xdg-open .", win("explorer .")),
      t("Abrir en VS Code", "terminal", "code ."),
    ],
  },
  {
    name: "Tamaños",
    category: "Archivos",
    templates: [
      t(
        "Tamaño de las carpetas",
        "search",
        "du -sh -- */ | sort -h",
        win(
          "Get-ChildItem -Directory | ForEach-Object { [pscustomobject]@{ Carpeta = $_.Name; MB = [math]::Round((Get-ChildItem $_.FullName -Recurse -File -ErrorAction SilentlyContinue | Measure-Object Length -Sum).Sum / 1MB, 1) } } | Sort-Object MB",
        ),
      ),
      t(
        "Archivos más grandes",
        "search",
        "find . -type f -exec du -h {} + | sort -rh | head -n 20",
        win("Get-ChildItem -Recurse -File | Sort-Object Length -Descending | Select-Object -First 20 FullName, Length"),
      ),
      t("Huella de un archivo", "search", "sha256sum {{archivo}}", win("Get-FileHash {{archivo}}")),
    ],
  },
  {
    name: "Crear y mover",
    category: "Archivos",
    templates: [
      t("Crear una carpeta", "sparkles", "mkdir -p {{carpeta}}", win("New-Item -ItemType Directory {{carpeta}}")),
      t("Crear un archivo", "sparkles", "touch {{archivo}}", win("New-Item -ItemType File {{archivo}}")),
      t("Copiar", "package", "cp -r {{origen}} {{destino}}", win("Copy-Item -Recurse {{origen}} {{destino}}")),
      t("Mover o renombrar", "refresh", "mv {{origen}} {{destino}}", win("Move-Item {{origen}} {{destino}}")),
      t("Comprimir en ZIP", "package", "zip -r {{carpeta}}.zip {{carpeta}}", win("Compress-Archive -Path {{carpeta}} -DestinationPath {{carpeta}}.zip")),
      t("Descomprimir un ZIP", "download", "unzip {{archivo}}", win("Expand-Archive {{archivo}}")),
      t("Borrar", "broom", "rm -r {{ruta}}", win("Remove-Item -Recurse {{ruta}}", true)),
    ],
  },
  {
    name: "Procesos",
    category: "Sistema",
    templates: [
      t("Lo que más CPU usa", "server", "ps aux | sort -nrk 3 | head -10", win("Get-Process | Sort-Object CPU -Descending | Select-Object -First 10")),
      t(
        "Lo que más memoria usa",
        "server",
        "ps aux | sort -nrk 4 | head -10",
        win("Get-Process | Sort-Object WorkingSet -Descending | Select-Object -First 10"),
      ),
      t("Buscar un proceso", "search", "pgrep -a {{proceso}}", win("Get-Process -Name {{proceso}}")),
      t("Cerrar un proceso", "broom", "pkill {{proceso}}", win("Stop-Process -Name {{proceso}}", true)),
      t(
        "Liberar un puerto",
        "broom",
        "kill $(lsof -t -i :{{puerto}})",
        win("Get-NetTCPConnection -LocalPort {{puerto}} | ForEach-Object { Stop-Process -Id $_.OwningProcess -Force }", true),
      ),
    ],
  },
  {
    name: "Equipo",
    category: "Sistema",
    templates: [
      t("Espacio libre en discos", "server", "df -h", win("Get-PSDrive -PSProvider FileSystem")),
      t("Datos del sistema", "server", "uname -a; lscpu; free -h", win("Get-ComputerInfo")),
      t("Tiempo encendido", "server", "uptime -p", win("(Get-Date) - (Get-CimInstance Win32_OperatingSystem).LastBootUpTime")),
      t("Variables de entorno", "search", "env | sort", win("Get-ChildItem Env:")),
      t("Ver el PATH", "search", "echo \"$PATH\" | tr ':' '\\n'", win("$env:Path -split ';'")),
      t("Dónde está un programa", "search", "command -v {{programa}}", win("Get-Command {{programa}}")),
      t(
        "Batería",
        "server",
        "upower -i \"$(upower -e | grep -m1 BAT)\"",
        win("Get-CimInstance Win32_Battery | Select-Object EstimatedChargeRemaining, BatteryStatus"),
      ),
    ],
  },
  {
    name: "Conexión",
    category: "Red",
    templates: [
      t("Mi dirección IP", "server", "ip -brief address", win("Get-NetIPAddress -AddressFamily IPv4 | Select-Object InterfaceAlias, IPAddress")),
      t("Mi IP pública", "server", "curl -s https://api.ipify.org; echo", win("curl.exe -s https://api.ipify.org")),
      t("Probar conexión", "refresh", "ping -c 4 {{servidor}}", win("Test-NetConnection {{servidor}}")),
      t("Ruta hasta un servidor", "search", "tracepath {{servidor}}", win("tracert {{servidor}}")),
      t("Consultar DNS", "search", "nslookup {{dominio}}"),
      t("Vaciar caché DNS", "broom", "resolvectl flush-caches", win("Clear-DnsClientCache", true)),
    ],
  },
  {
    name: "Puertos y HTTP",
    category: "Red",
    templates: [
      t("Qué usa un puerto", "search", "lsof -i :{{puerto}}", win("Get-NetTCPConnection -LocalPort {{puerto}}")),
      t("Puertos a la escucha", "server", "ss -ltnp", win("Get-NetTCPConnection -State Listen")),
      t("Petición HTTP", "server", "curl -i {{url}}", win("curl.exe -i {{url}}")),
      t(
        "Enviar JSON",
        "upload",
        "curl -X POST -H 'Content-Type: application/json' -d {{json}} {{url}}",
        win("Invoke-RestMethod -Method Post -ContentType 'application/json' -Body {{json}} {{url}}"),
      ),
      t("Descargar un archivo", "download", "curl -LO {{url}}", win("curl.exe -LO {{url}}")),
    ],
  },
  {
    name: "SSH",
    category: "Red",
    templates: [
      t("Conectar por SSH", "terminal", "ssh {{usuario}}@{{servidor}}", win("ssh -l {{usuario}} {{servidor}}")),
      t(
        "Enviar un archivo",
        "upload",
        "scp {{archivo}} {{usuario}}@{{servidor}}:{{ruta}}",
        win("scp {{archivo}} \"$({{usuario}})@$({{servidor}}):$({{ruta}})\""),
      ),
      t("Crear una clave", "sparkles", "ssh-keygen -t ed25519 -C {{correo}}"),
      t("Ver la clave pública", "search", "cat ~/.ssh/id_ed25519.pub", win("Get-Content $env:USERPROFILE\\.ssh\\id_ed25519.pub")),
    ],
  },
  {
    name: "Instalar programas",
    category: "Programas",
    templates: [
      t("Buscar un programa", "search", "apt-cache search {{programa}}", win("winget search {{programa}}")),
      t("Instalar un programa", "download", "sudo apt install {{programa}}", win("winget install {{programa}}")),
      t("Ver actualizaciones", "refresh", "sudo apt update && apt list --upgradable", win("winget upgrade")),
      t("Actualizar todo", "refresh", "sudo apt update && sudo apt upgrade", win("winget upgrade --all")),
      t("Programas instalados", "package", "dpkg -l", win("winget list")),
      t("Desinstalar un programa", "broom", "sudo apt remove {{programa}}", win("winget uninstall {{programa}}", true)),
    ],
  },
  {
    name: "Versiones",
    category: "Programas",
    templates: [
      t("Versiones de Node", "search", "nvm ls", win("nvm list")),
      t("Usar otra versión de Node", "refresh", "nvm use {{version}}"),
      t("Paquetes globales de npm", "package", "npm ls -g --depth=0"),
      t("Actualizar Rust", "refresh", "rustup update"),
      t(
        "Versiones instaladas",
        "search",
        "node -v; npm -v; git --version; python3 --version",
        win("node -v; npm -v; git --version; python --version"),
      ),
    ],
  },
  {
    name: "Limpieza",
    category: "Limpieza",
    templates: [
      t("Borrar node_modules", "broom", "rm -rf node_modules", win("Remove-Item -Recurse -Force node_modules", true)),
      t("Borrar dist y build", "broom", "rm -rf dist build", win("Remove-Item -Recurse -Force dist, build -ErrorAction SilentlyContinue", true)),
      t("Limpiar caché de npm", "broom", "npm cache clean --force", ask),
      t("Limpiar caché de pip", "broom", "pip cache purge", ask),
      t("Limpiar compilación de Rust", "broom", "cargo clean", ask),
      t("Qué borraría git clean", "search", "git clean -nd"),
      t("Borrar lo que Git no sigue", "broom", "git clean -fd", ask),
      t("Vaciar la papelera", "broom", "gio trash --empty", win("Clear-RecycleBin -Force", true)),
      // Only the person's own entries at the top of the temporary folder, and /tmp when TMPDIR
      // is unset: an empty variable must never turn the line into one about "/".
      t(
        "Borrar temporales",
        "broom",
        "find \"${TMPDIR:-/tmp}\" -mindepth 1 -maxdepth 1 -user \"$(id -un)\" -exec rm -rf -- {} +",
        win("Remove-Item -Recurse -Force \"$env:TEMP\\*\" -ErrorAction SilentlyContinue", true),
      ),
    ],
  },
];
