// Builds, tests and package managers. A build runs the project's own programs, which are its
// business; installing globally, publishing, and running code fetched on the spot are not.
#include <algorithm>
#include <array>

#include "policy/programs/grammar.hpp"
#include "policy/programs/record.hpp"
#include "policy/script_risk.hpp"

namespace tevask::policy {
namespace {

using namespace std::string_view_literals;

constexpr auto V = Arity::Value;
constexpr auto A = Arity::Attached;

// Targets and scripts whose names say they publish, deploy or delete.
std::string_view risky_names_check(const Invocation& in) {
  for (const Arg& a : in.operands) {
    if (a.any) return reason::kVariable;
    // A build's own outputs come back with the next build: "clean" is one of its steps.
    if (a.text.find('=') == std::string_view::npos && a.text != "clean" &&
        is_risky_script_name(a.text))
      return reason::kDeletes;
    if (a.text == "install" || a.text == "uninstall") return reason::kInstalls;
  }
  return {};
}

// A build is the project's business only inside the project: the options that point it at
// another folder's build files, sources or settings make it run code the project does not hold.
std::string_view stays_inside(const Invocation& in, std::string_view spellings) {
  for (const Seen& s : in.options) {
    if (!s.has_value || !lists(spellings, s.spelling)) continue;
    if (s.value.any) return reason::kVariable;
    const std::string_view t = s.value.text;
    if (t.empty() || t.starts_with('/') || t.starts_with('~') || t.starts_with('-'))
      return reason::kRunsCode;
    for (const auto& part : std::filesystem::path(t))
      if (part == "..") return reason::kRunsCode;
    // A folder or file the line itself cloned, unpacked or wrote is code it brought.
    if (in.written) {
      const std::string normal = normal_path(t);
      for (const auto& w : *in.written)
        if (normal == w || (normal.starts_with(w) && normal[w.size()] == '/'))
          return reason::kDownloadedCode;
    }
  }
  return {};
}

constexpr Option kMake[] = {
    {"-B --always-make -d -e --environment-overrides -i --ignore-errors -k --keep-going -S "
     "--no-keep-going --stop -n --just-print --dry-run --recon -q --question -r "
     "--no-builtin-rules -R --no-builtin-variables -s --silent --quiet --no-silent -t --touch "
     "-w --print-directory --no-print-directory --warn-undefined-variables --trace -p "
     "--print-data-base"},
    {"-j --jobs -l --load-average --debug -O --output-sync --shuffle", A},
    {"-C --directory -I --include-dir -o --old-file --assume-old -W --what-if --new-file "
     "--assume-new",
     V},
    {"-f --file --makefile", V},
    {"--eval", V, Kind::Code},
};
// A variable given on make's command line overrides the makefile's own: "CC=…" or "SHELL=…"
// names what the recipes run. Only the switches that tune a build's messages, with a plain
// value, leave it the project's.
bool tuning_variable(std::string_view operand) {
  const auto eq = operand.find('=');
  const std::string_view name = operand.substr(0, eq), value = operand.substr(eq + 1);
  constexpr auto kTuning = std::to_array<std::string_view>({"V", "VERBOSE", "DEBUG", "Q", "QUIET"});
  if (std::find(kTuning.begin(), kTuning.end(), name) == kTuning.end() && !ordinary_variable(name))
    return false;
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
  });
}

// "-f -" reads the makefile from the input: code the line does not show.
std::string_view make_check(const Invocation& in) {
  if (const Arg* f = value_of(in, "-f --file --makefile"); f && (f->any || f->text == "-"))
    return reason::kRunsCode;
  for (const Arg& a : in.operands)
    if (!a.any && a.text.find('=') != std::string_view::npos && !tuning_variable(a.text))
      return reason::kRunsCode;
  if (auto why = stays_inside(in, "-C --directory -f --file --makefile -I --include-dir");
      !why.empty())
    return why;
  return risky_names_check(in);
}

constexpr Option kCmake[] = {
    {"--fresh -Wdev -Wno-dev -Werror=dev -Wno-error=dev -Wdeprecated -Wno-deprecated --trace "
     "--trace-expand --debug-output --warn-uninitialized --log-context --system-information "
     "--list-presets -L -LA -LH -N --clean-first -v --verbose"},
    {"-S -B -G -T -A -D -U --preset --build --target -t -j --parallel --config --log-level "
     "--install-prefix",
     V},
    {"-C --toolchain", V, Kind::Code},
    {"--graphviz", V, Kind::Writes},
    {"-P -E --install --open --workflow", V, Kind::Delicate, reason::kRunsCode},
};
// cmake's own variables name the compilers, launchers and files of code a configuration runs;
// only those that tune the build are the project's business.
std::string_view cmake_check(const Invocation& in) {
  if (auto why = stays_inside(in, "-S -B --build --install-prefix"); !why.empty()) return why;
  for (const Seen& s : in.options)
    if ((s.spelling == "--target" || s.spelling == "-t") && s.has_value &&
        (s.value.any || s.value.text == "install" || s.value.text == "uninstall"))
      return reason::kInstalls;
  constexpr auto kTuning = std::to_array<std::string_view>(
      {"CMAKE_BUILD_TYPE", "CMAKE_EXPORT_COMPILE_COMMANDS", "CMAKE_INSTALL_PREFIX",
       "CMAKE_C_STANDARD", "CMAKE_CXX_STANDARD", "CMAKE_CXX_STANDARD_REQUIRED",
       "CMAKE_POSITION_INDEPENDENT_CODE", "CMAKE_VERBOSE_MAKEFILE", "CMAKE_COLOR_DIAGNOSTICS",
       "CMAKE_UNITY_BUILD", "CMAKE_INTERPROCEDURAL_OPTIMIZATION", "CMAKE_MESSAGE_LOG_LEVEL"});
  for (const Seen& s : in.options) {
    if (s.spelling != "-D" || !s.has_value) continue;
    if (s.value.any) return reason::kVariable;
    const std::string_view t = s.value.text;
    const std::string_view name = t.substr(0, t.find_first_of(":="));
    if (name.starts_with("CMAKE_") &&
        std::find(kTuning.begin(), kTuning.end(), name) == kTuning.end())
      return reason::kRunsProgram;
  }
  return {};
}

std::string_view ctest_check(const Invocation& in) {
  return stays_inside(in, "--test-dir");
}
std::string_view cargo_check(const Invocation& in) {
  return stays_inside(in, "-C --manifest-path --target-dir");
}
std::string_view go_check(const Invocation& in) {
  return stays_inside(in, "-C -overlay -modfile");
}
std::string_view npm_check(const Invocation& in) {
  return stays_inside(in, "--prefix -C --dir --cwd");
}
// A word naming a place outside the project, after an option's "=" too: a path from the root
// or the home, or a ".." step. A test runner, a bundler or a linter given one loads code from
// there (a reporter, a configuration, a plugin, the tests themselves).
bool names_outside(std::string_view w) {
  const auto eq = w.find('=');
  const std::string_view value = eq == std::string_view::npos ? w : w.substr(eq + 1);
  if (w.starts_with('/') || w.starts_with('~') || value.starts_with('/') || value.starts_with('~'))
    return true;
  for (auto at = w.find(".."); at != std::string_view::npos; at = w.find("..", at + 1)) {
    const bool opens = at == 0 || w[at - 1] == '/' || w[at - 1] == '=';
    const bool closes = at + 2 == w.size() || w[at + 2] == '/';
    if (opens && closes) return true;
  }
  return false;
}
std::string_view inside_args(const Invocation& in) {
  for (const Arg& a : in.words) {
    if (a.any) return reason::kVariable;
    if (names_outside(a.text)) return reason::kRunsCode;
  }
  return {};
}
std::string_view pytest_check(const Invocation& in) {
  for (const Arg& a : in.operands)
    if (names_outside(a.text)) return reason::kRunsCode;
  return stays_inside(in, "-c --rootdir");
}
std::string_view dotnet_check(const Invocation& in) {
  for (const Arg& a : in.operands)
    if (names_outside(a.text)) return reason::kRunsCode;
  return stays_inside(in, "-p --project -o --output");
}

constexpr Option kCtest[] = {{"-V --verbose -VV --extra-verbose --output-on-failure -N "
                              "--show-only -Q --quiet --stop-on-failure --rerun-failed "
                              "--progress --schedule-random --no-tests=error --no-tests=ignore"},
                             {"-R --tests-regex -E --exclude-regex -L --label-regex -LE -j "
                              "--parallel -C --build-config --preset --test-dir --timeout "
                              "--repeat -I --tests-information",
                              V}};
constexpr Option kNinja[] = {{"-v --verbose -n --quiet"},
                             {"-C -j -k -l -d -w -f", V},
                             {"-t", V, Kind::Delicate, reason::kDeletes}};
std::string_view ninja_check(const Invocation& in) {
  if (auto why = stays_inside(in, "-C -f"); !why.empty()) return why;
  return risky_names_check(in);
}

// cargo: building, testing and reading are the project's business.
constexpr Option kCargoCommon[] = {
    {"--release -r -q --quiet -v --verbose -vv --all --workspace --all-targets --all-features "
     "--no-default-features --lib --bins --tests --benches --examples --doc --offline --frozen "
     "--locked --no-run --no-fail-fast --no-deps --open --ignored --include-ignored "
     "--document-private-items --keep-going --timings --tree"},
    {"-p --package --bin --test --bench --example -F --features -j --jobs --target --profile "
     "--target-dir --manifest-path --color --exclude --message-format -Z -e --edges "
     "--depth --prefix --format -i --invert",
     V},
    // A setting such as a target's runner or a compiler wrapper names a program to run.
    {"--config", V, Kind::Code},
    {"--fix --allow-dirty --allow-staged", Arity::None},
};
constexpr Program kCargo[] = {
    {.names = "build b check c test t run r bench doc d clippy fmt tree metadata version "
              "locate-project pkgid verify-project search read-manifest",
     .options = kCargoCommon,
     .builds = true,
     .check = cargo_check},
    {.names = "fetch update generate-lockfile add remove new init",
     .options = kCargoCommon,
     .network = true,
     .builds = true,
     .check = cargo_check},
    {.names = "install uninstall", .style = Style::Raw, .why = reason::kInstalls},
    {.names = "publish yank owner login logout", .style = Style::Raw, .why = reason::kSends},
    {.names = "clean", .style = Style::Raw, .why = reason::kDeletes},
};
constexpr Option kCargoGlobal[] = {{"-V --version -q --quiet -v --verbose --list --frozen "
                                    "--locked --offline"},
                                   {"--color -C -Z", V},
                                   {"--config", V, Kind::Code}};

constexpr Option kGoCommon[] = {
    {"-v -x -n -a -race -msan -asan -cover -short -failfast -json -trimpath -modcacherw "
     "-linkshared "
     "-benchmem -work -mod=mod -mod=readonly -mod=vendor -count=1 -l -d -s -e -w"},
    {"-o", V, Kind::Writes},
    {"-run -bench -count -timeout -cpu -p -tags -ldflags -gcflags -asmflags -mod -coverprofile "
     "-covermode -coverpkg -benchtime -parallel -skip -fuzz -fuzztime -buildmode -C -pgo -shuffle "
     "-modfile -overlay -vet -list -f -m",
     V},
    {"-exec -toolexec", V, Kind::Program},
};
// "-w" and "-u" change the settings every later go command reads.
constexpr Option kGoEnv[] = {{"-json -changed"},
                             {"-w -u", Arity::None, Kind::Delicate, reason::kSystem}};
constexpr Program kGo[] = {
    {.names = "build test run vet fmt list doc version bug",
     .style = Style::Single,
     .options = kGoCommon,
     .builds = true,
     .check = go_check},
    {.names = "env", .style = Style::Single, .options = kGoEnv},
    {.names = "mod", .style = Style::Single, .options = kGoCommon, .network = true},
    {.names = "get install generate work tool telemetry",
     .style = Style::Raw,
     .why = reason::kInstalls},
    {.names = "clean", .style = Style::Raw, .why = reason::kDeletes},
};

// npm and its kin.
constexpr Option kNpm[] = {
    {"-D --save-dev -P --save-prod -O --save-optional -E --save-exact --no-save --save "
     "--save-peer -B --save-bundle --production --prefer-offline --prefer-online --offline "
     "--no-audit --no-fund --legacy-peer-deps --strict-peer-deps --ignore-scripts --dry-run "
     "--json --parseable -p --long -l --all -a --depth=0 --silent -s --quiet -q --verbose -d "
     "--frozen-lockfile --immutable --no-optional --no-package-lock --package-lock-only -w "
     "--workspaces --include-workspace-root --if-present --no-progress --color --no-color "
     "--recursive -r --ws --dev --prod -y --yes --no-lockfile --pure-lockfile --check-files "
     "--production=false --watch=false --coverage --ci --omit=dev"},
    {"--prefix -C --dir --workspace --filter --depth --tag --omit --include "
     "--reporter --loglevel --cache --cwd --network-timeout --mutex --modules-folder --omit",
     V},
    {"--registry", V, Kind::Delicate, reason::kDownloadedCode},
    {"-g --global --location", Arity::None, Kind::Delicate, reason::kInstalls},
    {"-f --force", Arity::None, Kind::Delicate, reason::kOverwrites},
};
// "npm test -- args" and its kin take any words for the test runner, which are the project's.
std::string_view args_certain(const Invocation& in) {
  for (const Arg& a : in.words)
    if (a.any) return reason::kVariable;
  return {};
}

// Before "--" npm takes every option as one of its settings, wherever it stands: the shell its
// scripts run in, the options of node, another folder or configuration file. Only these
// switches are known harmless there.
std::string_view script_options(const Invocation& in) {
  constexpr auto kSwitches = std::to_array<std::string_view>(
      {"--if-present", "--silent", "-s", "--quiet", "-q", "--verbose", "-d", "--json",
       "--parseable", "--workspaces", "--ws", "--include-workspace-root", "--no-color", "--color",
       "--ignore-scripts"});
  for (const Arg& a : in.words) {
    if (a.text == "--") break;
    if (a.text.starts_with('-') &&
        std::find(kSwitches.begin(), kSwitches.end(), a.text) == kSwitches.end())
      return reason::kUnknownOption;
  }
  return {};
}

std::string_view run_check(const Invocation& in) {
  if (auto why = inside_args(in); !why.empty()) return why;
  return script_options(in);
}

// Everything after the script's name goes to the script itself.
std::string_view script_check(const Invocation& in) {
  if (in.words.empty() || in.words.front().any) return reason::kVariable;
  if (auto why = inside_args(in); !why.empty()) return why;
  if (auto why = script_options(in); !why.empty()) return why;
  if (is_risky_script_name(in.words.front().text)) return reason::kDeletes;
  return {};
}

// `npm config` reads settings; set, delete or edit they change every later npm command.
std::string_view npm_config_check(const Invocation& in) {
  if (in.operands.empty()) return {};
  const std::string_view verb = in.operands.front().text;
  if (in.operands.front().any) return reason::kVariable;
  return verb == "get" || verb == "list" || verb == "ls" ? std::string_view{} : reason::kSystem;
}

// `npm version` shows the versions; given one it writes it, commits and tags.
std::string_view npm_version_check(const Invocation& in) {
  return in.operands.empty() ? std::string_view{} : reason::kWrites;
}
std::string_view install_check(const Invocation& in) {
  // A requirements file names packages and indexes of its own.
  if (auto why = stays_inside(in, "-r --requirement -c --constraint"); !why.empty()) return why;
  for (const Arg& a : in.operands) {
    if (a.any) return reason::kVariable;
    // A package taken from a folder, a file, a repository or a URL runs its own install scripts.
    if (a.text.find('/') != std::string_view::npos && !a.text.starts_with('@'))
      return reason::kDownloadedCode;
    if (a.text.find(':') != std::string_view::npos) return reason::kDownloadedCode;
  }
  return {};
}
std::string_view npm_install_check(const Invocation& in) {
  if (auto why = npm_check(in); !why.empty()) return why;
  return install_check(in);
}
constexpr Program kNpmSubcommands[] = {
    {.names = "install i ci add isntall update up upgrade audit outdated fetch dedupe prune "
              "rebuild remove rm uninstall un unlink why import",
     .options = kNpm,
     .network = true,
     .builds = true,
     .check = npm_install_check},
    {.names = "run run-script rum urn", .style = Style::Raw, .builds = true, .check = script_check},
    {.names = "test t tst start stop restart build lint",
     .style = Style::Raw,
     .builds = true,
     .check = run_check},
    {.names = "ls list ll la explain pack get root bin prefix help doctor", .options = kNpm},
    {.names = "config", .options = kNpm, .check = npm_config_check},
    {.names = "version", .options = kNpm, .check = npm_version_check},
    {.names = "view v info show search s se home repo docs bugs", .options = kNpm, .network = true},
    {.names = "exec x dlx create init innit", .style = Style::Raw, .why = reason::kDownloadedCode},
    {.names = "publish unpublish deprecate owner login logout adduser dist-tag token access "
              "team org hook star unstar",
     .style = Style::Raw,
     .why = reason::kSends},
    {.names = "link ln set", .style = Style::Raw, .why = reason::kInstalls},
};
constexpr Option kNpmGlobal[] = {{"-v --version -h --silent -s --quiet -q --verbose -d --json"},
                                 {"--prefix -C --dir --filter --workspace -w --cwd", V},
                                 {"-g --global", Arity::None, Kind::Delicate, reason::kInstalls}};

// The package manager of Python: listing and installing into the project's environment.
constexpr Option kPip[] = {
    {"-U --upgrade --user --no-deps --pre -q --quiet -v --verbose --no-cache-dir "
     "--disable-pip-version-check --no-input --isolated -l --local --outdated -o --uptodate "
     "--not-required --format=json --format=freeze --format=columns --require-virtualenv "
     "--no-build-isolation --dry-run --exclude-editable --all --json"},
    {"-r --requirement -c --constraint --format --exclude "
     "--python-version --platform --only-binary --no-binary --timeout --retries",
     V},
    // Packages from another index than the one the machine uses.
    {"-i --index-url --extra-index-url -f --find-links", V, Kind::Delicate,
     reason::kDownloadedCode},
    {"-t --target --prefix --root --src -d --dest --report --log", V, Kind::Writes},
    {"-e --editable --break-system-packages --force-reinstall -I --ignore-installed", V,
     Kind::Delicate, reason::kInstalls},
};
constexpr Program kPipSubcommands[] = {
    {.names = "install download wheel", .options = kPip, .network = true, .check = install_check},
    {.names = "list show freeze check inspect help debug", .options = kPip},
    {.names = "search index", .options = kPip, .network = true},
    {.names = "uninstall cache config", .style = Style::Raw, .why = reason::kInstalls},
};
constexpr Option kPipGlobal[] = {
    {"-V --version -q --quiet -v --verbose --isolated "
     "--no-cache-dir --disable-pip-version-check"}};

constexpr Option kDotnetCommon[] = {
    {"--no-restore --no-build --no-dependencies --nologo -q --interactive --force --list-tests "
     "--blame --no-incremental --self-contained --no-self-contained --info --list-sdks "
     "--list-runtimes --version"},
    {"-c --configuration -f --framework -r --runtime -o --output -v --verbosity --filter -s "
     "--source -p --project --logger -a --arch --os --property -e --environment --settings "
     "--results-directory --collect --launch-profile",
     V},
};
constexpr Option kDotnetGlobal[] = {{"--info --list-sdks --list-runtimes --version -h"}};
constexpr Program kDotnet[] = {
    {.names = "build test run restore clean watch format",
     .options = kDotnetCommon,
     .network = true,
     .builds = true,
     .check = dotnet_check},
    {.names = "list", .options = kDotnetCommon},
    {.names = "tool workload nuget new add remove publish pack sln dev-certs",
     .style = Style::Raw,
     .why = reason::kInstalls},
};

// Maven phases and Gradle tasks are the project's; a plugin goal named "prefix:goal" runs
// whatever plugin it names, and a phase or task that publishes or deploys is not a build.
std::string_view phases_check(const Invocation& in) {
  for (const Arg& a : in.operands) {
    if (a.any) return reason::kVariable;
    if (a.text.find(':') != std::string_view::npos && !a.text.starts_with(':'))
      return reason::kRunsProgram;
    if ((a.text != "clean" && is_risky_script_name(a.text)) || a.text.starts_with("upload"))
      return reason::kSends;
  }
  return {};
}
constexpr Option kMvn[] = {{"-q --quiet -X --debug -e --errors -o --offline -U "
                            "--update-snapshots -B --batch-mode -N --non-recursive -am "
                            "--also-make -amd --also-make-dependents -fae --fail-at-end -ff "
                            "--fail-fast -V --show-version -ntp --no-transfer-progress -C "
                            "--strict-checksums"},
                           {"-D --define -P --activate-profiles -pl --projects -T --threads -f "
                            "--file -rf --resume-from -s --settings -l --log-file",
                            V}};
constexpr Option kGradle[] = {
    {"-q --quiet -i --info -d --debug -w --warn -S --full-stacktrace -s "
     "--stacktrace --offline --refresh-dependencies --parallel "
     "--no-parallel --daemon --no-daemon --build-cache "
     "--no-build-cache --continue --dry-run -m --scan --no-scan "
     "--configuration-cache --no-configuration-cache --rerun-tasks "
     "--console=plain --console=rich --status --stop"},
    {"-x --exclude-task -P --project-prop -D --system-prop -p "
     "--project-dir --max-workers --console --warning-mode",
     V},
    {"-I --init-script -b --build-file -c --settings-file", V, Kind::Code}};

// javac, the C compilers, rustc: they read sources and write where -o says.
constexpr Option kJavac[] = {{"-g -nowarn -verbose -deprecation -Werror -parameters "
                              "-Xlint -version --version"},
                             {"-cp -classpath --class-path -sourcepath -encoding -source "
                              "-target --release -Xlint -sourcepath -p --module-path",
                              V},
                             {"-d -s -h", V},
                             {"-processor -processorpath --processor-path -J", V, Kind::Program}};
// A compiler's options are many and most are switches; those that name a program, a plugin
// or a compiler driver specs file, or a response file, are not read here and are delicate.
std::string_view compiler_check(const Invocation& in) {
  const auto& w = in.words;
  for (std::size_t k = 0; k < w.size(); ++k) {
    const Arg& a = w[k];
    if (a.any) return reason::kVariable;
    const std::string_view t = a.text;
    if (t.starts_with('@') || t.starts_with("-fplugin") || t.starts_with("-specs") ||
        t.starts_with("-wrapper") || t.starts_with("-B") || t.starts_with("-Xclang") ||
        t.starts_with("-Xlinker") || t.starts_with("-Wl,") || t.starts_with("-Wa,") ||
        t.starts_with("-Wp,") || t.starts_with("--driver-mode") || t.starts_with("-fuse-ld") ||
        t.starts_with("-load") || t.starts_with("--ld-path") || t.starts_with("--gcc-toolchain") ||
        t.starts_with("-save-temps") || t.starts_with("-dump") || t.starts_with("-M"))
      return reason::kRunsProgram;
    if (t == "-o") {
      if (k + 1 >= w.size()) return reason::kWrites;
      if (auto why = new_file_check(in, w[++k]); !why.empty()) return why;
    } else if (t.starts_with("-o")) {
      if (auto why = new_file_check(in, {t.substr(2)}); !why.empty()) return why;
    }
  }
  // Without -o a compiler writes a.out or objects beside their sources.
  for (const Arg& a : w)
    if (a.text == "-o" || a.text.starts_with("-o") || a.text == "-fsyntax-only" ||
        a.text == "--version" || a.text == "-v" || a.text == "-E" || a.text == "-dumpversion")
      return {};
  return reason::kOverwrites;
}

// What a module run with -m writes: json.tool its second operand, venv its folder, which
// --clear empties (verified: a folder's files were deleted) and which must be new or a virtual
// environment already.
std::string_view module_check(const Invocation& in, std::string_view module,
                              std::span<const Arg> args) {
  if (module == "json.tool") {
    std::size_t operands = 0;
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (args[k].text == "--indent") {
        ++k;
        continue;
      }
      if (args[k].text.starts_with('-')) continue;
      if (++operands == 2) return new_file_check(in, args[k]);
    }
    return {};
  }
  if (module == "venv") {
    for (const Arg& a : args) {
      if (a.text == "--clear") return reason::kDeletes;
      if (a.text.starts_with('-') || in.facts.folder.empty()) continue;
      if (new_file_check(in, a).empty()) continue;
      std::error_code ec;
      if (a.text.starts_with('/') || a.text.starts_with('~') ||
          !std::filesystem::exists(in.facts.folder / a.text / "pyvenv.cfg", ec))
        return reason::kOverwrites;
    }
  }
  return {};
}

// Interpreters run the file they are given, which is the project's only when its repository
// tracks it unmodified, and read code from their input when given none.
std::string_view interpreter_check(const Invocation& in,
                                   std::span<const std::string_view> modules) {
  const auto& w = in.words;
  if (w.empty()) return reason::kRunsCode;
  for (const Arg& a : w)
    if (a.any) return reason::kVariable;
  const std::string_view first = w.front().text;
  if (w.size() == 1 && (first == "--version" || first == "-V" || first == "-v" ||
                        first == "--help" || first == "-h" || first == "-VV"))
    return {};
  std::size_t k = 0;
  while (k < w.size() && (w[k].text == "-u" || w[k].text == "-B" || w[k].text == "-q" ||
                          w[k].text == "-X" || w[k].text == "-W"))
    k += (w[k].text == "-X" || w[k].text == "-W") ? 2 : 1;
  if (k >= w.size()) return reason::kRunsCode;
  const std::string_view at = w[k].text;
  if (at == "-m" && k + 1 < w.size()) {
    const std::string_view module = w[k + 1].text;
    if (std::find(modules.begin(), modules.end(), module) == modules.end())
      return reason::kRunsCode;
    return module_check(in, module, w.subspan(k + 2));
  }
  if (at.starts_with('-')) return reason::kRunsCode;
  return tracked_file(in.facts, at) ? std::string_view{} : reason::kRunsCode;
}
constexpr auto kPythonModules = std::to_array<std::string_view>(
    {"pytest", "unittest", "venv", "json.tool", "mypy", "pyflakes", "pycodestyle", "site",
     "tabnanny", "py_compile", "compileall", "tokenize", "platform"});
std::string_view python_check(const Invocation& in) {
  return interpreter_check(in, kPythonModules);
}
std::string_view script_interpreter_check(const Invocation& in) {
  return interpreter_check(in, {});
}
constexpr Option kPytest[] = {
    {"-v --verbose -vv -q --quiet -x --exitfirst -s --capture=no -l --showlocals --lf "
     "--last-failed --ff --failed-first --nf --new-first --sw --stepwise --co --collect-only "
     "--no-header --no-summary --strict-markers --cache-clear --setup-show --durations=0 "
     "-ra -rA --tb=short --tb=long --tb=line --tb=no --tb=native"},
    {"-k -m -n --maxfail --durations --tb --rootdir -c --junitxml --deselect --ignore "
     "--ignore-glob -o --override-ini --log-level --import-mode --cov --cov-report --timeout -r",
     V},
};

// A property may hand the JVM an agent or point a plugin at code outside the project.
std::string_view properties_check(const Invocation& in) {
  for (const Seen& s : in.options) {
    if (!s.has_value || (s.spelling != "-D" && s.spelling != "--define" && s.spelling != "-P" &&
                         s.spelling != "--project-prop" && s.spelling != "--system-prop"))
      continue;
    const std::string_view v = s.value.text;
    if (s.value.any) return reason::kVariable;
    if (names_outside(v) || v.find("agentpath") != std::string_view::npos ||
        v.find("javaagent") != std::string_view::npos ||
        v.find("agentlib") != std::string_view::npos)
      return reason::kRunsCode;
  }
  return {};
}
std::string_view mvn_check(const Invocation& in) {
  if (auto why = stays_inside(in, "-f --file -s --settings"); !why.empty()) return why;
  if (auto why = properties_check(in); !why.empty()) return why;
  return phases_check(in);
}
std::string_view gradle_check(const Invocation& in) {
  if (auto why = stays_inside(in, "-p --project-dir"); !why.empty()) return why;
  if (auto why = properties_check(in); !why.empty()) return why;
  return phases_check(in);
}

constexpr Program kBuild[] = {
    {.names = "make gmake", .options = kMake, .builds = true, .check = make_check},
    {.names = "cmake", .options = kCmake, .builds = true, .check = cmake_check},
    {.names = "ctest", .options = kCtest, .builds = true, .check = ctest_check},
    {.names = "ninja", .options = kNinja, .builds = true, .check = ninja_check},
    {.names = "cargo",
     .options = kCargoGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kCargo,
     .builds = true,
     .check = cargo_check},
    {.names = "go", .operands = Operands::Subcommand, .subcommands = kGo, .builds = true},
    {.names = "npm pnpm yarn bun",
     .options = kNpmGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kNpmSubcommands,
     .builds = true,
     .check = npm_check},
    {.names = "npx pnpx bunx", .style = Style::Raw, .why = reason::kDownloadedCode},
    {.names = "pip pip3",
     .options = kPipGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kPipSubcommands},
    {.names = "python python3", .style = Style::Raw, .builds = true, .check = python_check},
    {.names = "node ruby perl php deno", .style = Style::Raw, .check = script_interpreter_check},
    {.names = "pytest py.test", .options = kPytest, .builds = true, .check = pytest_check},
    {.names = "dotnet",
     .options = kDotnetGlobal,
     .operands = Operands::Subcommand,
     .subcommands = kDotnet,
     .builds = true},
    {.names = "mvn mvnw", .options = kMvn, .builds = true, .check = mvn_check},
    {.names = "gradle gradlew", .options = kGradle, .builds = true, .check = gradle_check},
    {.names = "javac", .style = Style::Single, .options = kJavac, .builds = true},
    {.names = "gcc g++ cc c++ clang clang++",
     .style = Style::Raw,
     .builds = true,
     .check = compiler_check},
    {.names = "configure", .style = Style::Raw, .builds = true, .check = args_certain},
    // A project's own build and test tools, as its package scripts call them.
    {.names = "vite tsc jest vitest eslint prettier webpack rollup esbuild next nuxt astro "
              "mocha ava turbo nx lerna stylelint",
     .style = Style::Raw,
     .builds = true,
     .check = inside_args},
};

}  // namespace

std::span<const Program> build_programs() {
  return kBuild;
}

}  // namespace tevask::policy
