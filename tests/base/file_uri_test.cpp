#include "base/file_uri.hpp"

#include <gtest/gtest.h>

namespace tevask {
namespace {

// Every byte that could end the path part or change its meaning is encoded; the bytes of a
// name that is not UTF-8 too.
TEST(FileUri, EncodesEverythingButUnreservedCharacters) {
  struct Case {
    const char* name;
    std::string path;
    std::string uri;
  };
  const Case cases[] = {
      {"plain", "/tmp/a-b_c.d~e", "file:///tmp/a-b_c.d~e"},
      {"space, fragment and UTF-8", "/tmp/a b/ñ#1.log", "file:///tmp/a%20b/%C3%B1%231.log"},
      {"query and delimiters", "/x?y;z=1&w+v:u@t!s$'()*,",
       "file:///x%3Fy%3Bz%3D1%26w%2Bv%3Au%40t%21s%24%27%28%29%2A%2C"},
      {"percent itself", "/100%", "file:///100%25"},
      {"bytes that are not UTF-8", "/a\xFF", "file:///a%FF"},
      {"a folder keeps its final slash", "/home/ana/Mis cosas/", "file:///home/ana/Mis%20cosas/"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_uri(c.path), c.uri) << c.name;
}

}  // namespace
}  // namespace tevask
