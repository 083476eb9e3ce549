/*
 * Checks which of two routes reveals an item, and what is said when no application can open one.
 * With a file manager on the session bus, the item's URI goes to its ShowItems method and is kept
 * in shown_. Without one, the containing folder goes to the default handler, a script that writes
 * its argument to opened.txt. The bus is private and the desktop settings live in a temporary
 * folder, so the machine's own desktop plays no part.
 */
#include "host/desktop.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace tevask::host {
namespace {

namespace fs = std::filesystem;

// Copies the URI before freeing GLib's string, so the caller has nothing to release.
std::string uri_of(const fs::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string out = uri;
  g_free(uri);
  g_object_unref(file);
  return out;
}

// A private session bus, and a desktop whose default handler for folders writes down what it
// was asked to open.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // Also sets DBUS_SESSION_BUS_ADDRESS, so session bus connections made after this reach the
    // private bus. It has to come before anything asks for the session bus.
    g_test_dbus_up(bus_);
    auto apps = home_.path() / "data" / "applications";
    fs::create_directories(apps);
    fs::create_directories(home_.path() / "config");
    auto handler = home_.path() / "handler.sh";
    std::ofstream(handler) << "#!/bin/sh\necho \"$1\" >> " << opened_file().string() << "\n";
    ::chmod(handler.c_str(), 0755);
    std::ofstream(apps / "fake-files.desktop")
        << "[Desktop Entry]\nType=Application\nName=Fake\nExec=" << handler.string()
        << " %u\nMimeType=inode/directory;\n";
    // The name here must equal the file name of the desktop entry above, which is how GIO ties a
    // type to its application. Folders are the only type given a handler, and XDG_DATA_DIRS below
    // names a folder that is never created, which hides the applications installed on the machine.
    std::ofstream(home_.path() / "config" / "mimeapps.list")
        << "[Default Applications]\ninode/directory=fake-files.desktop\n";
    ::setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home_.path() / "none").c_str(), 1);
    fs::create_directories(home_.path() / "work" / "sub");
    std::ofstream(home_.path() / "work" / "a.txt") << "x";
  }

  // Tests that never start a file manager leave owner_ at 0 and loop_ null, so those steps are
  // skipped. Otherwise the thread is joined before the loop is released, as it is still inside
  // g_main_loop_run until the quit takes effect. It drops its connection on the way out, before
  // the bus goes down.
  void TearDown() override {
    if (owner_ != 0) g_bus_unown_name(owner_);
    if (loop_ != nullptr) {
      g_main_loop_quit(loop_);
      thread_.join();
      g_main_loop_unref(loop_);
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  fs::path opened_file() const { return home_.path() / "opened.txt"; }

  // What the default handler was given, once it has run.
  std::string opened() {
    // The handler is a separate process and may write after the call under test has returned,
    // hence the wait. If nothing is written the line stays empty, and the comparison in the test
    // fails.
    std::string line;
    (void)test::eventually([&] {
      std::ifstream in(opened_file());
      return static_cast<bool>(std::getline(in, line));
    });
    return line;
  }

  // Stands in for the file manager: records every ShowItems call.
  void start_file_manager() {
    GMainContext* context = g_main_context_new();
    loop_ = g_main_loop_new(context, FALSE);
    std::mutex ready;
    ready.lock();
    thread_ = std::thread([this, context, &ready] {
      // Must precede the registration and the name request: GDBus delivers their callbacks to the
      // context that is the thread's default at that moment. With the global default they would
      // wait on a loop this fixture does not run.
      g_main_context_push_thread_default(context);
      static const char* kXml =
          "<node><interface name='org.freedesktop.FileManager1'>"
          "<method name='ShowItems'><arg type='as' direction='in'/>"
          "<arg type='s' direction='in'/></method></interface></node>";
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
      GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      static const GDBusInterfaceVTable vtable{
          [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
            // The table holds plain C function pointers, so the lambda cannot capture; the fixture
            // arrives as the user data given at registration.
            auto* test = static_cast<Desktop*>(self);
            GVariant* uris = g_variant_get_child_value(parameters, 0);
            // This runs on the loop's thread, while shown() reads the list from the test's.
            std::lock_guard lock(test->mutex_);
            gsize n = 0;
            const gchar** list = g_variant_get_strv(uris, &n);
            for (gsize i = 0; i < n; ++i) test->shown_.emplace_back(list[i]);
            // Only the array is ours to free. The strings belong to the variant, so they are
            // copied into shown_ before it is released.
            g_free(list);
            g_variant_unref(uris);
            // Replying after recording lets a caller that waits for the reply find the URIs in
            // shown() without polling.
            g_dbus_method_invocation_return_value(invocation, nullptr);
          },
          nullptr,
          nullptr,
          {}};
      g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                        info->interfaces[0], &vtable, this, nullptr, nullptr);
      owner_ = g_bus_own_name_on_connection(
          connection, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, gpointer m) { static_cast<std::mutex*>(m)->unlock(); },
          nullptr, &ready, nullptr);
      // Blocks until TearDown quits the loop; the releases below then run on this same thread.
      g_main_loop_run(loop_);
      g_dbus_node_info_unref(info);
      g_object_unref(connection);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    ready.lock();  // the name is ours
    ready.unlock();
  }

  std::vector<std::string> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

  test::TempDir home_;
  GTestDBus* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  guint owner_ = 0;
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

TEST_F(Desktop, RevealAsksTheFileManagerToSelectTheItem) {
  start_file_manager();
  auto file = home_.path() / "work" / "a.txt";
  ASSERT_TRUE(reveal_in_file_manager(file.string()));
  EXPECT_EQ(shown(), std::vector<std::string>{uri_of(file)});
  EXPECT_FALSE(fs::exists(opened_file()));
}

TEST_F(Desktop, WithoutAFileManagerRevealOpensTheFolderNeverTheItem) {
  struct Case {
    fs::path given;
    fs::path opened;
  };
  // The second path ends in a slash. Its plain parent_path() would be "work/sub", the item itself,
  // so the slash has to be dropped before taking the parent to arrive at "work".
  const Case cases[] = {
      {home_.path() / "work" / "a.txt", home_.path() / "work"},
      {home_.path() / "work" / "sub" / "", home_.path() / "work"},
  };
  for (const auto& c : cases) {
    // opened() takes the first line it finds, so a record left by the previous case would answer
    // for this one.
    fs::remove(opened_file());
    ASSERT_TRUE(reveal_in_file_manager(c.given.string())) << c.given;
    EXPECT_EQ(opened(), c.opened.string()) << c.given;
  }
}

// The desktop's own text ("No application is registered…") never reaches the person.
TEST_F(Desktop, AFileWithoutAnApplicationIsSaidInSpanishWithWhatToDo) {
  // A text file has no handler in this desktop, since the only entry registered is for folders.
  auto opened = open_with_default(uri_of(home_.path() / "work" / "a.txt"));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(),
            "El escritorio no tiene ninguna aplicación para abrirlo. Elige una en las aplicaciones "
            "predeterminadas de los ajustes del escritorio y vuelve a probar.");
  EXPECT_FALSE(fs::exists(opened_file()));
}

}  // namespace
}  // namespace tevask::host
