/*
 * Runs a table of navigation requests through decide and compares each answer with Allow, Refuse
 * or OpenOutside. The rows vary the address, the new window and modifier flags, and whether the
 * user made the gesture. Many of them sit just beside an accepted case, to pin down where it ends.
 */
#include "host/gate.hpp"

#include <gtest/gtest.h>

namespace tevask::host {
namespace {

TEST(Gate, DecidesEveryKindOfNavigation) {
  struct Case {
    const char* name;
    NavigationRequest request;
    Navigation expected;
  };
  // Flags not written in a row take their defaults. In the rows that go outside, a user gesture
  // comes with a new window or a modifier, and the scheme is http, https, mailto or tel. Losing
  // the gesture, or having neither of the other two, turns a web link into a refusal.
  const Case cases[] = {
      {"the page itself", {.uri = "tevask://localhost/"}, Navigation::Allow},
      {"another file of the page", {.uri = "tevask://localhost/index.html?x#y"}, Navigation::Allow},
      {"the bare origin", {.uri = "tevask://localhost"}, Navigation::Allow},
      {"a host that only starts like ours",
       {.uri = "tevask://localhost.example/"},
       Navigation::Refuse},
      {"another host on our scheme", {.uri = "tevask://other/"}, Navigation::Refuse},
      {"a plain click on a web link",
       {.uri = "https://example.com/", .user_gesture = true},
       Navigation::Refuse},
      {"a file dropped on the view",
       {.uri = "file:///home/u/a.txt", .user_gesture = true},
       Navigation::Refuse},
      {"a web link for a new window",
       {.uri = "https://example.com/", .new_window = true, .user_gesture = true},
       Navigation::OpenOutside},
      {"a Ctrl-clicked http link",
       {.uri = "http://example.com/", .with_modifier = true, .user_gesture = true},
       Navigation::OpenOutside},
      {"mail and phone links, any case",
       {.uri = "MAILTO:a@b.c", .new_window = true, .user_gesture = true},
       Navigation::OpenOutside},
      {"tel",
       {.uri = "tel:+34600000000", .with_modifier = true, .user_gesture = true},
       Navigation::OpenOutside},
      {"a new window opened by a script on its own",
       {.uri = "https://example.com/", .new_window = true},
       Navigation::Refuse},
      {"a new window of another scheme",
       {.uri = "file:///etc/passwd", .new_window = true, .user_gesture = true},
       Navigation::Refuse},
      {"a new window of the page itself",
       {.uri = "tevask://localhost/", .new_window = true, .user_gesture = true},
       Navigation::Refuse},
      {"a scheme that merely ends like http",
       {.uri = "xhttp://example.com/", .new_window = true, .user_gesture = true},
       Navigation::Refuse},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the name tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(decide(c.request), c.expected) << c.name;
}

}  // namespace
}  // namespace tevask::host
