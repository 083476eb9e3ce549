// Command lines made from known ones by the changes that have slipped past readers of shell
// lines: quoting and escaping a word, a redirection before, between or after the words, a
// runner around the command, abbreviated and attached options, two lines joined, a program
// named by a path, a word pointed at a file that exists. Reproducible from its seed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tevask::test {

class LineMutator {
 public:
  // `runners` are more programs that start the command after them (by name, as in `env ls`).
  LineMutator(std::vector<std::string> seeds, std::vector<std::string> runners, std::uint64_t seed);

  // A new line: one to three changes of a seed, or of two seeds joined.
  [[nodiscard]] std::string next();

 private:
  std::uint64_t random();
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[below(v.size())];
  }
  void change(std::vector<std::string>& words);

  std::vector<std::string> seeds_;
  std::vector<std::string> runners_;
  std::uint64_t state_;
};

// The words of a line split at blanks outside quotes (the quotes kept).
[[nodiscard]] std::vector<std::string> shell_words(std::string_view line);

// The command lines of the risk tables in C++ test sources: the first string of each braced row
// (`{"ls -la", false}`), adjacent literals joined, escapes decoded.
[[nodiscard]] std::vector<std::string> table_lines(const std::filesystem::path& source);

// The lines of a plain list: one a line, blank lines and lines starting with "#" left out.
[[nodiscard]] std::vector<std::string> listed_lines(const std::filesystem::path& file);

}  // namespace tevask::test
