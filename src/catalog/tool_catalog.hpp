// The catalogue of one agent step: the tool definitions offered to the model, and the package
// scripts and saved commands those definitions name, kept so the model's answer is checked
// against exactly what it was offered.
#pragma once

#include <string>
#include <vector>

#include "ai/request.hpp"

namespace tevask::catalog {

// A saved command as the catalogue offers it.
struct OfferedCommand {
  std::string id;
  std::string title;
  bool operator==(const OfferedCommand&) const = default;
};

struct ToolCatalog {
  std::vector<ai::AiTool> tools;  // in offering order
  std::vector<std::string> scripts;
  std::vector<OfferedCommand> commands;
};

}  // namespace tevask::catalog
