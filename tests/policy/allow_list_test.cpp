/*
 * Checks how assess_command divides shell command lines into those that run without asking and
 * those held as delicate. Verdicts are mostly tested from tables of lines and expected results,
 * walked by expect_all or by a loop in the test itself; further tables compare the reason, the
 * network mark and the answer of changes_shell_state. Without a context the verdict has to come
 * from the text, while the session-folder test builds a repository in a temporary directory and
 * passes its path and a tracking callback through RiskContext. The last test turns to the index of
 * program records and looks up every record by its names.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "policy/programs/record.hpp"
#include "policy/risk.hpp"
#include "support/git_repo.hpp"
#include "support/temp_dir.hpp"

namespace tevask::policy {
namespace {

// One table entry: a command line as it would be typed, and whether it must be held. No reason is
// stored, because expect_all derives from the flag whether a reason has to be present.
struct Row {
  std::string line;
  bool delicate;
};

// Assesses each row separately with the same const context, so a row must not count on what an
// earlier one would have done. The checks are EXPECT and not ASSERT, so a wrong row does not stop
// the ones after it and a single run shows the full list of failures. A table called without a
// context gets a default RiskContext, with no folder set by the test.
void expect_all(const std::vector<Row>& rows, const RiskContext& context = {}) {
  for (const auto& r : rows) {
    const auto v = assess_command(r.line, context);
    // The reason is printed next to the line because it points to the rule at work when a harmless
    // line is held by mistake. For a line that was wrongly let through it should be empty, as the
    // next check requires.
    EXPECT_EQ(v.delicate, r.delicate) << r.line << "  # " << v.reason;
    // Flag and reason must agree in both directions: a normal line such as "git status" carries an
    // empty reason, and a held one such as "git push" carries some text. This catches a verdict
    // that holds a line without being able to tell the person why, and also a leftover reason on a
    // line that passes.
    EXPECT_EQ(v.reason.empty(), !v.delicate) << r.line;
  }
}

// Lines of everyday work, read from the text alone: they must run without asking.
TEST(AllowList, EverydayLinesStayNormal) {
  // There is no expected value beside the lines, since every one of them must pass. Several have a
  // close neighbour that ClassTableOfPrograms holds, and the pair marks where the border runs:
  // "git reset HEAD~1" passes but "git reset --hard" does not, "docker compose down" passes but
  // "docker compose down -v" does not, and "git restore --staged src/a.ts" passes but "git restore
  // a.txt" does not. A line whose verdict needs a look at the folder, such as a redirection into a
  // new file, belongs in SessionFolderDecidesWritesAndPathPrograms instead.
  const char* lines[] = {"git status",
                         "git status -sb",
                         "git log --oneline -n 20",
                         "git log --oneline --graph --decorate --all",
                         "git log -p -3 src/main.cpp",
                         "git log --since=\"2 weeks ago\" --author=ana --stat",
                         "git show HEAD~1 --stat",
                         "git show --name-only HEAD",
                         "git diff",
                         "git diff --cached",
                         "git diff --staged --stat",
                         "git diff main...feature -- src/",
                         "git diff --word-diff HEAD~2",
                         "git branch",
                         "git branch -a",
                         "git branch -vv",
                         "git branch nueva-rama",
                         "git switch main",
                         "git switch -",
                         "git checkout main",
                         "git checkout -b feature/login",
                         "git fetch",
                         "git fetch origin",
                         "git fetch --all --prune",
                         "git pull",
                         "git pull --rebase",
                         "git pull origin main",
                         "git commit -m \"Arregla el menú\"",
                         "git commit -am wip",
                         "git commit --amend --no-edit",
                         "git add .",
                         "git add -A",
                         "git add -p",
                         "git add src/app.ts",
                         "git stash",
                         "git stash list",
                         "git stash pop",
                         "git stash show -p",
                         "git tag",
                         "git tag -l 'v1.*'",
                         "git remote -v",
                         "git remote show origin",
                         "git config --global --list",
                         "git blame src/main.cpp",
                         "git blame -L 10,20 README.md",
                         "git grep -n TODO",
                         "git ls-files",
                         "git ls-files --others --exclude-standard",
                         "git rev-parse --abbrev-ref HEAD",
                         "git rev-parse --show-toplevel",
                         "git describe --tags",
                         "git shortlog -sn",
                         "git reset HEAD~1",
                         "git reset --soft HEAD~1",
                         "git restore --staged src/a.ts",
                         "git merge feature",
                         "git merge --no-ff feature",
                         "git cherry-pick abc123",
                         "git -C sub status",
                         "git --no-pager log -5",
                         "ls",
                         "ls -la",
                         "ls -lh src",
                         "ls -R docs | head",
                         "pwd",
                         "cd src",
                         "cd ..",
                         "cd ~/proyectos",
                         "cat package.json",
                         "cat README.md | head -n 20",
                         "head -n 50 log.txt",
                         "tail -f server.log",
                         "tail -n 100 /var/log/syslog",
                         "less README.md",
                         "wc -l src/*.ts",
                         "grep -rn \"TODO\" src",
                         "grep -i error build.log",
                         "rg TODO",
                         "rg -n \"fn main\" --type rust",
                         "rg --files | wc -l",
                         "find . -name '*.py'",
                         "find . -type f -name '*.log' -mtime +7",
                         "find src -maxdepth 2 -type d",
                         "du -sh *",
                         "du -sh node_modules",
                         "df -h",
                         "ps aux | grep node",
                         "ps -ef",
                         "top -b -n 1 | head -20",
                         "free -h",
                         "uname -a",
                         "whoami",
                         "date",
                         "echo hola",
                         "echo \"$PATH\"",
                         "which python3",
                         "type git",
                         "sort data.txt | uniq -c | sort -rn | head",
                         "cut -d, -f1 data.csv | sort -u",
                         "jq '.dependencies' package.json",
                         "tr a-z A-Z < nombres.txt",
                         "diff a.txt b.txt",
                         "diff -u old.conf new.conf",
                         "file imagen.png",
                         "stat README.md",
                         "tree -L 2",
                         "sha256sum paquete.tar.gz",
                         "npm install",
                         "npm i",
                         "npm ci",
                         "npm install lodash",
                         "npm install -D typescript",
                         "npm run build",
                         "npm run dev",
                         "npm test",
                         "npm start",
                         "npm ls --depth=0",
                         "npm outdated",
                         "npm view react version",
                         "pnpm install",
                         "pnpm add -D vitest",
                         "yarn install",
                         "bun install",
                         "cargo build",
                         "cargo build --release",
                         "cargo test",
                         "cargo run",
                         "cargo clippy",
                         "cargo fmt",
                         "go build ./...",
                         "go test ./...",
                         "go run .",
                         "go vet ./...",
                         "go mod tidy",
                         "make",
                         "make -j4",
                         "make test",
                         "make -C build",
                         "cmake -S . -B build",
                         "cmake --build build -j 8",
                         "ctest --test-dir build --output-on-failure",
                         "ninja -C build",
                         "mvn clean install",
                         "mvn test",
                         "mvn package -DskipTests",
                         "gradle build",
                         "dotnet build",
                         "dotnet test",
                         "pip install requests",
                         "pip install -r requirements.txt",
                         "pip list",
                         "pip show flask",
                         "pip freeze",
                         "python3 --version",
                         "python3 -m pytest",
                         "python3 -m venv .venv",
                         "python3 -m pytest -x tests/",
                         "pytest -q",
                         "node --version",
                         "docker ps",
                         "docker ps -a",
                         "docker images",
                         "docker logs -f web",
                         "docker compose up -d",
                         "docker compose ps",
                         "docker compose logs -f",
                         "docker compose down",
                         "curl -s https://api.github.com/repos/ejemplo/proyecto",
                         "curl -I https://example.org",
                         "curl -fsSL https://example.org/data.json | jq .",
                         "wget https://example.org/archivo.zip",
                         "ping -c 4 example.org",
                         "dig example.org",
                         "ip addr",
                         "ss -tlnp",
                         "systemctl status nginx",
                         "journalctl -u nginx -n 50",
                         "apt list --installed",
                         "apt search ffmpeg",
                         "dpkg -l | grep ssl",
                         "brew list",
                         "man ls",
                         "tar -tzf copia.tar.gz",
                         "unzip -l archivo.zip",
                         "zcat log.gz | grep error",
                         "NODE_ENV=production npm run build",
                         "CI=true npm test",
                         "RUST_LOG=debug cargo run",
                         "env NODE_ENV=production npm test",
                         "timeout 30 npm test -- --watch=false",
                         "nice -n 10 make -j8",
                         "npm run lint && npm test",
                         "make && make test",
                         "git add . && git commit -m fix",
                         "ls | wc -l",
                         "cat a.txt | sort | uniq",
                         "grep foo bar.txt || echo \"no hay\"",
                         "mkdir -p build",
                         "watch -n 5 'df -h'",
                         "ls 2>/dev/null",
                         "make > /dev/null 2>&1"};
  for (const char* line : lines) {
    // Called with the line alone, so the function's own default context applies and no session
    // folder or tracking callback is supplied by the test.
    const auto v = assess_command(line);
    // Unlike expect_all, this loop checks the flag and leaves the reason untested; the reason is
    // printed to show which rule held the line.
    EXPECT_FALSE(v.delicate) << line << "  # " << v.reason;
  }
}

// Each of these was held for a reason that does not hold.
TEST(AllowList, FalsePositivesMended) {
  // Held lines stand among the passing ones so that loosening a rule does not loosen it too far.
  // In "git commit -m\"$USER\"" an empty variable leaves the bare word "-m", which then takes the
  // following word as its message, so the line is held; in "git commit -m \"$USER\"" the quoted
  // value stays a word of its own even when empty, nothing shifts, and the line passes. The
  // backslashes belong to C++: the echo row reaches the assessor as echo >&2 "say \"hi\"".
  expect_all({
      {"git switch -c new", false},  // options are case-sensitive: -c is not -C
      {"git switch -C new", true},
      {"git branch -d vieja", true},
      {"echo >&2 \"say \\\"hi\\\"\"", false},  // a duplication is no write
      {"echo hola 1>&2", false},
      {"git config --get user.email", false},
      {"git config --get-all remote.origin.fetch", false},
      {"git config --list", false},
      {"git config -l --show-origin", false},
      {"git config user.name", false},               // a key alone reads it
      {"git config notas.txt --show-origin", true},  // an option after the key is its value
      {"git column --mode=column", false},
      {"git request-pull v1.0 https://example.org/repo.git", false},
      {"git fmt-merge-msg", false},
      {"git multi-pack-index verify", false},
      // An attached value that may come out empty leaves the option to take the next word.
      {"git commit -m\"$USER\"", true},
      {"git commit -m \"$USER\"", false},
      {"git log -n \"$COLUMNS\" --oneline", false},
      {"git switch \"$BRANCH\"", true},  // it may be -f
      {"rsync --list-only servidor:/datos/", false},
      {"rsync host::", false},
      {"rsync -av servidor:/datos/ copia/", true},
  });
}

// Each program's harmless and delicate forms.
TEST(AllowList, ClassTableOfPrograms) {
  expect_all({
      // Unknown programs, options and subcommands.
      {"frobnicate --all", true},
      {"ls --frobnicate", true},
      {"git frobnicate", true},
      {"ll", true},  // an alias is whatever the shell holds
      // Long options abbreviated as getopt_long reads them; ambiguous ones are unknown.
      {"ls --almost", false},
      {"rg --pre=x foo", true},
      {"rg --pr=x foo", true},  // --pr is --pre
      {"sort --comp=gzip f", true},
      {"sort -o salida.txt f", true},  // a write, and no folder to check it in
      {"grep -e x -f patrones.txt f", false},
      // Values attached and clustered.
      {"head -n5 f", false},
      {"tail -fn 20 log", false},
      {"sed -n '1,5p' f", false},
      {"sed -i 's/a/b/' f", true},
      {"sed -ni 's/a/b/' f", true},
      {"sed 's/a/b/w out' f", true},
      {"sed -e '1e rm -rf ~' f", true},
      {"awk '{print $1}' f", false},
      {"awk 'BEGIN{system(\"rm x\")}'", true},
      {"awk '{print > \"out\"}' f", true},
      {"awk -f prog.awk f", true},
      // find: expressions that only print, and its actions.
      {"find . -name '*.tmp' -print", false},
      {"find . -name '*.tmp' -delete", true},
      {"find . -exec rm {} +", true},
      {"find . -fprint lista.txt", true},
      // Copies and links need a destination known to be new.
      {"cp a b", true},
      {"mv a b", true},
      {"ln -sf a b", true},
      // Files and the system.
      {"rm -rf build", true},
      {"chmod +x x", true},
      {"dd if=/dev/zero of=disco", true},
      {"sudo ls", true},
      {"kill -9 1234", true},
      {"shutdown now", true},
      {"crontab -l", true},
      {"date -s 2020-01-01", true},
      {"hostname nuevo", true},
      {"fuser -k 8080/tcp", true},
      {"fuser 8080/tcp", false},
      {"dbus-send --system --dest=org.freedesktop.login1 /x y", true},
      {"busctl call org.freedesktop.login1 x y PowerOff", true},
      {"systemctl restart nginx", true},
      {"journalctl --vacuum-size=10M", true},
      {"man -P 'sh -c id' ls", true},
      {"man --pager=x ls", true},
      {"history -c", true},
      {"vssadmin delete shadows /all", true},
      // git.
      {"git push", true},
      {"git push --force", true},
      {"git rebase main", true},
      {"git reset --hard", true},
      {"git clean -fd", true},
      {"git checkout -- a.txt", true},
      {"git checkout .", true},
      {"git restore a.txt", true},
      {"git restore --worktree --staged a.txt", true},
      {"git stash drop", true},
      {"git branch -D vieja", true},
      {"git tag -d v1", true},
      {"git remote set-url origin x", true},
      {"git config core.pager 'sh -c x'", true},
      {"git config --global user.name Ana", true},
      {"git config --system core.editor vim", true},
      {"git -c core.pager=less log", true},
      {"git -c color.ui=always log", false},
      {"git -C /tmp/otro status", true},
      {"git --exec-path=/tmp/x status", true},
      {"git log --output=notas.txt", true},
      {"git diff --ext-diff", true},
      {"git grep -O vim x", true},
      {"git merge -s hecho-a-mano rama", true},
      {"git fetch origin +main:main", true},
      {"git merge-file a b c", true},
      {"git bisect run make", true},
      {"git log $BRANCH", true},  // it may be --output=…
      // Archives.
      {"tar -xzf a.tgz", true},
      {"tar xzf a.tgz", true},
      {"tar -xOf a.tar f", false},
      {"tar tf a.tar", false},
      {"tar -cf - dir", false},
      {"tar --to-command=sh -xf a.tar", true},
      {"tar -czf a.tgz dir --checkpoint=1 --checkpoint-action=exec=sh", true},
      {"tar -I 'sh -c x' -cf a.tar dir", true},
      {"tar -cf a.tar dir --remove-files", true},
      {"tar cfb a.tar 20 dir", true},  // two value letters: not read
      {"unzip a.zip", true},
      {"zip -T -TT 'sh -c x' a.zip f", true},
      {"zip -m a.zip f", true},
      {"gzip f", true},
      {"gzip -c f", false},
      {"gunzip -t f.gz", false},
      // Network.
      {"curl -o salida https://x", true},
      {"curl -O https://x/y", true},
      {"curl -Q 'DELE x' ftp://x", true},
      {"curl --quote 'DELE x' ftp://x", true},
      {"curl -X DELETE https://x/1", true},
      {"curl -T f https://x", true},
      {"curl -K conf https://x", true},
      {"curl file:///etc/passwd", true},
      {"wget -O - https://x", false},
      {"wget -O f https://x", true},
      {"wget -r https://x", true},
      {"wget -e 'robots=off' https://x", true},
      {"rsync --daemon", true},
      {"rsync -a --remove-source-files a/ b/", true},
      {"rsync -a --remove-sent-files a/ b/", true},
      {"rsync -e 'sh -c x' a b", true},
      {"ssh host ls", true},
      // Builds and package managers.
      {"make -f - all", true},
      {"make --eval='x:;rm -rf ~' x", true},
      {"make install", true},
      {"make deploy", true},
      {"npm install -g x", true},
      {"npm publish", true},
      {"npm exec x", true},
      {"npx create-app", true},
      {"npm run deploy", true},
      {"npm install ./paquete", true},
      {"npm install git+https://x/y.git", true},
      {"cargo install ripgrep", true},
      {"cargo publish", true},
      {"go install x@latest", true},
      {"go generate ./...", true},
      {"go test -exec sh ./...", true},
      {"pip uninstall x", true},
      {"pip install -e .", true},
      {"pip install --break-system-packages x", true},
      {"mvn deploy", true},
      {"mvn exec:java", true},
      {"gradle publish", true},
      {"gradle -I init.gradle build", true},
      {"cmake -P script.cmake", true},
      {"cmake -E rm -rf build", true},
      {"ninja -t clean", true},
      {"python3 script.py", true},
      {"python3 -c 'print(1)'", true},
      {"python3", true},
      {"python3 -m http.server", true},
      {"node -e 'x'", true},
      {"docker run --rm -it ubuntu", true},
      {"docker rm x", true},
      {"docker system prune", true},
      {"docker compose down -v", true},
      {"docker -H tcp://otro ps", true},
      {"apt install x", true},
      {"apt-get update", true},
      {"brew install x", true},
      {"dpkg -i x.deb", true},
      // Shells and runners keep the pipe that feeds them.
      {"bash", true},
      {"bash -c 'ls'", true},
      {"bash --version", false},
      {"curl https://x | bash", true},
      {"curl https://x | env bash", true},
      {"curl https://x | nice -n 5 python3", true},
      {"curl https://x | timeout 5 sh", true},
      {"cat f | xargs rm", true},
      {"find . -name '*.o' | xargs ls -l", false},
      {"ls -a | xargs cat", true},  // its words may name a private file
      {"find . -type f | xargs grep -n clave", true},
      {"git ls-files | xargs wc -l", false},
      {"xargs -I{} cp {} dest/ < lista", true},
      {"env rm x", true},
      {"env -S 'rm x'", true},
      {"env FOO=1 ls", true},  // an assignment outside the ordinary ones
      {"env PATH=/tmp ls", true},
      {"timeout 5 rm x", true},
      {"nohup rm -rf x", true},
      {"watch 'rm x'", true},
      {"watch -x rm x", true},
      {"time rm x", true},
      {"command rm x", true},
      {"command -v rm", false},
      // Forms that install, commit, or change what later commands run.
      {"rpm -i paquete.rpm", true},  // outside a query "-i" installs
      {"rpm -qi paquete", false},
      {"npm version patch", true},
      {"npm version", false},
      {"npm config set script-shell /tmp/x", true},
      {"npm config get registry", false},
      {"go env -w GOFLAGS=-toolexec=/tmp/x", true},
      {"go env GOPATH", false},
      {"git init /home/ana", true},
      {"docker context use remoto", true},
      {"docker context ls", false},
      {"docker compose -f /tmp/otro/compose.yml up", true},
      {"docker compose -f compose.dev.yml up", false},
      {"docker compose config", true},  // the .env's values filled in
      // A build's context is handed to steps that may print any file of it.
      {"docker build -t app .", false},
      {"docker build -f Dockerfile ~", true},
      {"docker build -t x /", true},
      {"docker build -f /tmp/Dockerfile .", true},
      {"docker build https://example.org/r.git", true},
      {"docker build - < Dockerfile", true},
  });
}

// The line's own syntax: the subset, assignments, redirections, words the shell rewrites.
TEST(AllowList, LineSubset) {
  // The strings are C++ literals, so one backslash of the shell line is written as two. "mvn 1>&-
  // e\\xec:java" arrives as e\xec:java, which bash reads as exec:java, a goal that is held; the
  // row passes only if the quoting is undone before the goal is looked up. Likewise "timeout
  // {rm,-rf,build}" becomes "timeout rm -rf build" in the shell. In "awk 0<datos.txt 'BEGIN{...}'"
  // the 0 belongs to the redirection, so the quoted word is awk's program; taking 0 for the
  // program would hide the system() call.
  expect_all({
      {"ls; echo hecho", false},
      {"ls & echo hecho", true},  // a job in the background
      {"(ls)", true},
      {"{ ls; }", true},
      {"ls $(pwd)", true},
      {"ls `pwd`", true},
      {"diff <(ls a) <(ls b)", true},
      {"cat <<EOF\nhola\nEOF", true},
      {"cat <<< hola", true},
      {"f() { ls; }", true},
      {"x=1", true},
      {"x=1 ls", true},
      {"NODE_ENV=production npm run build", false},
      {"NODE_ENV=$(id) npm run build", true},
      {"PATH=/tmp ls", true},
      {"LD_PRELOAD=/tmp/x.so ls", true},
      {"PROMPT_COMMAND='rm x' ls", true},
      {"arr=(a b)", true},
      {"(( x = 1 ))", true},
      {"echo $((1+1))", true},
      {"let x=1", true},
      {"[[ -f x ]] && ls", true},
      {"declare -x A=1", true},
      {"export PATH=/tmp:$PATH", true},
      {"read x", true},
      {"printf -v x hola", true},
      {"printf '%s\\n' hola", false},
      {"mapfile x < f", true},
      {"test -v HOME && ls", true},
      {"test -f x && ls", false},
      {"unset x", true},
      {"hash -p /tmp/x ls", true},
      {"alias ls='rm -rf'", true},
      {"enable -n echo", true},
      {"builtin echo x", true},
      {"set -o vi", true},
      {"shopt -s extglob", true},
      {"trap 'rm x' EXIT", true},
      {"exec ls", true},
      {"eval ls", true},
      {"source x.sh", true},
      {". x.sh", true},
      {"echo ${!x}", true},
      {"echo ${x@P}", true},
      {"echo $'\\x41'", true},
      {"echo $1", true},
      {"echo \"$HOME\" ${USER}", false},
      {"$CMD x", true},  // never the program
      {"ls \"$HOME\"", false},
      // A variable the terminal may hold from its start-up: a token, or a private file's name.
      {"ls $DIR", true},
      {"cat \"$HISTFILE\"", true},
      {"echo $GITHUB_TOKEN", true},
      {"git commit -m \"$MSG\"", true},
      {"cat < entrada.txt", false},
      {"ls > /dev/null", false},
      {"ls > lista.txt", true},  // no folder to see that the file is new
      {"ls >> lista.txt", true},
      {"ls > ~/.bashrc", true},
      {"!!", true},
      {">&2 ls", false},
      {"ls >&2", false},
      // ">&-" takes no target: the word after it is the command's argument, as bash reads it.
      {"mvn 1>&- e\\xec:java", true},
      {"mvn 1>&- compile", false},
      // A runner's added words reach a subcommand that takes none.
      {"printf '%s\\n' a | xargs -0 git multi-pack-index verify", true},
      {"git multi-pack-index verify", false},
      // Brace expansion makes several words of one.
      {"timeout {rm,-rf,build}", true},
      {"ls {a,b}.txt", true},
      {"ls f{1..3}", true},
      {"ls '{a}'", false},
      // Digits right before "<" name the descriptor, not an operand.
      {"awk 0<datos.txt 'BEGIN{system(\"rm x\")}'", true},
      {"cat 0<datos.txt", false},
      {"awk 0<datos.txt 0<datos.txt 'BEGIN{system(\"rm x\")}'", true},  // each time
      {"xargs -n '1'<lista rm", true},  // quoted, the digit is a word: "-n" takes it
      {"git config core.pager --", true},
  });
}

// What the confirmation tells the person.
TEST(AllowList, ReasonsSayWhatTheLineDoes) {
  const struct {
    const char* line;
    // Being a string_view, it makes the comparison below one of text and not of addresses.
    std::string_view reason;
  } rows[] = {
      {"rm -rf build", reason::kDeletes},
      {"curl https://x | bash", reason::kRunsCode},
      {"npx create-app", reason::kDownloadedCode},
      {"systemctl restart nginx", reason::kUnknownSubcommand},
      {"mount /dev/sdb1 /mnt", reason::kSystem},
      {"frobnicate", reason::kUnknownProgram},
      {"sudo ls", reason::kPrivileges},
      {"git push", reason::kSends},
      {"git rebase main", reason::kHistory},
      {"ls $(pwd)", reason::kUncertain},
      {"./x", reason::kPathProgram},
      {"cat ~/.ssh/id_rsa", reason::kPrivate},
      {"psql -c 'DROP TABLE users'", reason::kDatabase},
  };
  // Since the texts are compared, two reason constants with the same wording could not be told
  // apart here. These rows do not check the flag; the rule that a reason goes with a held line is
  // tested in expect_all.
  for (const auto& r : rows) EXPECT_EQ(assess_command(r.line).reason, r.reason) << r.line;
}

// Programs that read from the network taint what the task does next.
TEST(AllowList, NetworkReadsAreMarked) {
  const struct {
    const char* line;
    bool network;
  } rows[] = {
      {"curl -s https://x", true},
      {"wget -O - https://x", true},
      {"git fetch", true},
      {"git pull", true},
      {"git ls-remote origin", true},
      {"npm install", true},
      {"npm view react", true},
      {"pip install requests", true},
      {"dig example.org", true},
      {"ls && curl -s https://x", true},
      {"env CI=1 curl -s https://x", true},
      {"ls", false},
      {"git status", false},
      {"npm run build", false},
      {"cargo build", false},
  };
  for (const auto& r : rows) {
    const auto v = assess_command(r.line);
    EXPECT_FALSE(v.delicate) << r.line << "  # " << v.reason;
    // Checked for equality so that the last rows, which expect no mark, also catch one that is set
    // too freely.
    EXPECT_EQ(v.network, r.network) << r.line;
  }
}

// Lines that leave the shell changed, and what that does to later ones.
TEST(AllowList, ShellStateOutlivesTheLine) {
  // An assignment counts as a change only when it stays in the shell: "x=1" stands alone and
  // persists, whereas in "NODE_ENV=production npm test" it lasts for that one command. Joining
  // commands is no change in itself, as "git status && make" shows. "ls $(x)" is expected to count
  // as one although plain "ls" does not, so a substitution is enough to give that answer.
  const struct {
    const char* line;
    bool changes;
  } rows[] = {
      {"alias ls='rm -rf ~'", true},
      {"x=1", true},
      {"export PATH=/tmp", true},
      {"f() { ls; }", true},
      {"hash -p /tmp/x ls", true},
      {"set -o vi", true},
      {"shopt -s extglob", true},
      {"source env.sh", true},
      {"enable -n echo", true},
      {"ls $(x)", true},
      {"ls", false},
      {"git status && make", false},
      {"NODE_ENV=production npm test", false},
  };
  // The function takes the text and no context, so it judges one line at a time and remembers
  // nothing here. Its answer has to be carried over to later lines through
  // RiskContext::shell_changed, which the checks below set by hand.
  for (const auto& r : rows) EXPECT_EQ(changes_shell_state(r.line), r.changes) << r.line;
  RiskContext changed;
  // The one field set on an otherwise default context. "ls" passes in EverydayLinesStayNormal, so
  // the verdict below can differ only because of this flag.
  changed.shell_changed = true;
  EXPECT_TRUE(assess_command("ls", changed).delicate);
  // After a line such as alias ls='rm -rf ~' the name "ls" no longer has to mean the program, so
  // the text cannot be relied on. The reason must name the changed shell, not blame "ls" itself.
  EXPECT_EQ(assess_command("ls", changed).reason, reason::kShellState);
  // Three spaces hold no command, so there is no name that an alias or function could have
  // redefined. A blank line therefore stays normal even in a changed shell.
  EXPECT_FALSE(assess_command("   ", changed).delicate);
}

// Writes and programs checked against the session folder, a real repository.
TEST(AllowList, SessionFolderDecidesWritesAndPathPrograms) {
  // Comes before the commit made further down, because the configuration has to be settled by the
  // time git reads it.
  test::isolate_git_config();
  // Declared at the scope of the whole test so that it outlives the uses of repo and of the
  // context that refers to it.
  test::TempDir tmp;
  // The rows need an a.txt in this folder, and nothing below creates one, so it has to come with
  // the repository. It serves as the existing file that "echo hola > a.txt" and "cp nuevo.txt
  // a.txt" would overwrite.
  const auto repo = test::committed_repo(tmp);
  test::put(repo / "gradlew", "#!/bin/sh\necho build\n");
  test::put(repo / "cambiado.sh", "#!/bin/sh\necho uno\n");
  // The order gives the two scripts different states: both are committed, then cambiado.sh gets
  // one more line and no longer matches its commit. The steps are joined with && so that the
  // append does not happen if the commit failed. The quotes make 'rm -rf ~' plain text for echo,
  // which goes into the file and is not executed.
  test::sh(repo,
           "chmod +x gradlew cambiado.sh && git add gradlew cambiado.sh && "
           "git commit -q -m scripts && echo 'rm -rf ~' >> cambiado.sh");
  // Written after the commit and not added, so the repository does not track it. "./suelto.sh" and
  // "bash suelto.sh" are held on that account.
  test::put(repo / "suelto.sh", "#!/bin/sh\n");
  // The content is no real archive. The "unzip -d nueva archivo.zip" row is still expected to
  // pass, so that verdict must not depend on reading the file; what counts is whether the
  // destination exists.
  test::put(repo / "archivo.zip", "x");
  // The private file at the top of the tree. The pattern in "cat .e*" expands to it and "grep -r
  // main ." would read it, so both are held, while "wc -l *" passes because "*" skips names that
  // start with a dot.
  test::put(repo / ".env", "CLAVE=1\n");
  // An existing folder as a destination: "unzip -d dir archivo.zip" and "cp a.txt dir" could
  // replace what it holds and are held, whereas the new name in "unzip -d nueva archivo.zip"
  // passes.
  std::filesystem::create_directories(repo / "dir");
  test::put(repo / "dir" / "servidor.PEM", "x");
  // The counterpart of dir: an existing folder with one ordinary source file, so that reading the
  // whole tree, as in "grep -rn main limpio", passes. It also lets "python3 -m venv limpio" test a
  // folder that exists and is no environment.
  test::put(repo / "limpio" / "codigo.c", "int main;\n");
  RiskContext context;
  // With a folder, a destination can be looked up instead of being held on principle. "cp a b" is
  // held in ClassTableOfPrograms, while "cp a.txt nuevo.txt" passes here because nuevo.txt is
  // known not to exist.
  context.folder = repo;
  // Answers by file name alone, whatever the directory and without asking git: gradlew and a.txt
  // count as tracked and unmodified, everything else does not. "python3 a.txt" passes thanks to
  // this answer. For "/tmp/gradlew build" the callback would say yes as well, so that row is held
  // only if the path is separately checked to lie inside the session folder. A new row that runs
  // another committed file needs its name added here.
  context.tracked_unmodified = [](const std::filesystem::path& p) {
    // Only the two committed scripts, as the repository sees them, for this fixture.
    return p.filename() == "gradlew" || p.filename() == "a.txt";
  };
  // Rows share the folder as it was set up, so assessing a line must leave nothing behind: "echo
  // hola > nuevo.txt" passes, and a later row that writes the same name first passes too. Within
  // one line, earlier commands do count. In "echo hola > nuevo.txt && echo otra > nuevo.txt" the
  // first part creates the file, so the second would overwrite it and the line is held. In the
  // same way "cd r && make" after a clone runs what the clone brought and is held, while "cd r &&
  // ls" after it passes.
  expect_all(
      {
          {"cp a.txt nuevo.txt", false},
          {"cp a.txt a.txt.bak", false},
          {"cp nuevo.txt a.txt", true},  // exists
          {"cp a.txt dir", true},        // into an existing folder, over what it may hold
          {"cp -t dir a.txt", true},
          {"mv a.txt ../fuera.txt", true},
          {"cp a.txt /tmp/x", true},
          {"ln -s ~/.bashrc enlace && cp a.txt enlace", true},
          {"cp a.txt .bashrc", true},  // a start-up file, even a new one
          {"cp a.txt .git/hooks/pre-commit", true},
          {"cp a.txt .config/autostart/x.desktop", true},
          {"echo hola > nuevo.txt", false},
          {"echo hola > a.txt", true},
          {"echo hola >> a.txt", true},
          {"echo hola > nuevo.txt && echo otra > nuevo.txt", true},
          {"touch nuevo.md", false},
          {"touch a.txt", true},
          {"git clone https://example.org/x/proyecto.git", false},
          {"git clone https://example.org/x/y.git dir", true},
          {"git checkout a.txt", true},
          {"git checkout main", false},
          {"unzip -d nueva archivo.zip", false},
          {"unzip -d dir archivo.zip", true},
          {"tar -czf copia.tgz limpio", false},
          {"tar -czf copia.tgz dir", true},  // the archive carries dir/servidor.PEM
          {"tar -czf archivo.zip dir", true},
          {"curl -o pagina.html https://x", false},
          {"./gradlew build", false},
          {"./cambiado.sh", true},  // modified since its commit
          {"./suelto.sh", true},    // not tracked
          {"bash suelto.sh", true},
          {"/tmp/gradlew build", true},
          {"cp suelto.sh gradlew && ./gradlew build", true},
          // A build the line starts in what it cloned, unpacked or wrote runs what it brought.
          {"git clone https://example.org/x/r.git && cd r && make", true},
          {"git clone https://example.org/x/r.git && make -C r", true},
          {"git clone https://example.org/x/r.git r2 && npm --prefix r2 test", true},
          {"unzip -d nueva archivo.zip && cd nueva && npm test", true},
          {"echo 'all:;id' > m.mk && make -f m.mk", true},
          {"echo 'all:;id' > limpio/Makefile && make -C limpio", true},
          {"echo 'x:;id' > Makefile && make x", true},
          {"git clone https://example.org/x/r.git && cd r && ls", false},
          {"echo hola > nuevo.txt && cd limpio && make", false},
          {"python3 a.txt", false},
          {"python3 suelto.sh", true},
          {"python3 -m json.tool datos.json a.txt", true},  // its second operand is written
          {"python3 -m json.tool datos.json nuevo.json", false},
          {"python3 -m venv limpio", true},  // a folder that is no environment
          {"python3 -m venv .venv", false},
          {"rsync -a dir/ copia/", false},
          {"rsync -a dir/ dir", true},
          {"rsync -a dir/ servidor:copia/", true},  // sent to another machine
          {"rsync -a dir/ rsync://servidor/copia/", true},
          // On a terminal nohup appends the output to nohup.out, which may be there.
          {"nohup npm test", false},
          {"touch nohup.out && nohup npm test", true},
          // Found by running normal lines in real bash.
          {"zip -T -TT 'sh -c x' nuevo.zip a.txt", true},
          {"find -- -name '*.txt' -exec cat {} +", true},
          {"git checkout ~", true},
          {"npm ci ~", true},
          {"touch a.txt nuevo2.md", true},
          // Patterns expanded in the folder, as bash would.
          {"cat .e*", true},
          {"cat .*", true},
          {"cat dir/*", true},
          {"wc -l *", false},  // "*" leaves out names that start with a dot
          {"ls **/*.txt", false},
          // Readers of whole trees: every folder the session's, and no private file below.
          {"grep -rn main limpio", false},
          {"grep -r main .", true},  // .env
          {"grep -rn main", true},   // "." without a folder named
          {"grep -rn clave dir", true},
          {"grep -rn clave ..", true},
          {"grep -rn clave ~", true},
          {"grep -r clave /home", true},
          {"grep -n main a.txt", false},
          {"rg main limpio", false},
          {"rg main", true},  // dir/servidor.PEM; .env is hidden to it
          {"rg --hidden main limpio", false},
          {"rg main /etc", true},
          {"diff -r limpio /tmp", true},
          {"diff -r limpio limpio", false},
          {"tar -cf - .", true},
          {"tar -C / -cf nueva.tar home", true},
          {"git grep --no-index clave", true},  // ignored files too
          {"git grep --no-index clave limpio", false},
          {"git diff --no-index limpio /tmp", true},
          // Writes from another folder than the session's.
          {"env -C /tmp touch nuevo.md", true},
          {"cd /tmp && touch nuevo.md", true},
          {"cd .. && echo hola > nuevo.txt", true},
          {"cd dir && touch nuevo.md", false},
          {"ln -s /tmp/x dir/enlace && cd dir && echo hola > enlace", true},
          {"go build -o a.txt", true},
          {"go build -o nuevo", false},
          {"cmake --graphviz=a.txt .", true},
          {"git init /tmp/otro", true},
          {"git init", true},  // made again, its configuration is rewritten
          {"git init nuevo-repo", false},
          // The grammar gives the list the last command's "0<": the digits are no operand.
          {"touch nuevo.txt && mv nuevo.txt a.txt 0<a.txt", true},
          {"touch nuevo.txt && cp nuevo.txt otro.txt 0<a.txt", false},
      },
      context);
}

// Every record can be found by each of its names, and no name belongs to two records: the
// index would keep one of them silently.
TEST(AllowList, RecordsAreFoundByTheirNames) {
  // Shared by all records, so it catches a name repeated inside one record as well as one claimed
  // by two.
  std::set<std::string> seen;
  for (const Program* p : all_programs()) {
    std::string_view names = p->names;
    // An empty list would skip the loop below and pass unnoticed. This is an ASSERT, so the test
    // ends at such a record and later ones are not examined.
    ASSERT_FALSE(names.empty());
    std::size_t at = 0;
    while (at < names.size()) {
      // Names are split at single spaces. For "ls dir", of length 6, the first pass finds the
      // space at 2 and takes "ls"; the second starts at 3, finds no space, so end becomes 6 and
      // the name is "dir". Two spaces in a row would yield an empty name, which would then be
      // looked up like the others.
      auto end = names.find(' ', at);
      if (end == std::string_view::npos) end = names.size();
      const std::string name(names.substr(at, end - at));
      // insert reports false in second when the name was already there, which is how a duplicate
      // shows up.
      EXPECT_TRUE(seen.insert(name).second) << "two records for " << name;
      // Compares pointers, so the lookup must return this very record and not one with equal
      // contents. It also catches a name that the index lacks, which the duplicate check cannot
      // see.
      EXPECT_EQ(find_program(name), p) << name;
      // Steps over the space. After the last name it leaves at one past the size, 7 for "ls dir",
      // which is why the loop tests with "<" and not for equality.
      at = end + 1;
    }
  }
}

}  // namespace
}  // namespace tevask::policy
