#include "host/private_temp.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host/data_dir.hpp"
#include "host/file_probe.hpp"

namespace tevask::host {
namespace {

std::optional<std::string> make_private() {
  std::optional<std::string> base;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && is_directory(runtime))
    base = runtime;
  else if (auto data = platform::data_dir())
    base = data->string();
  if (!base) return std::nullopt;
  // mkdtemp makes the folder 0700 under a name nobody could have prepared.
  std::string pattern = *base + "/tevask-tmp-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return pattern;
}

}  // namespace

std::optional<std::string> private_temp_dir() {
  // Never destroyed: children may still be started while the process exits.
  static const std::optional<std::string>* dir = [] {
    auto* made = new std::optional<std::string>(make_private());
    if (*made) std::atexit([] { ::rmdir(private_temp_dir()->c_str()); });
    return made;
  }();
  return *dir;
}

}  // namespace tevask::host
