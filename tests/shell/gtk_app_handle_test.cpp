// The real AppHandle over GTK, called from a pool-like thread while the main loop runs, as the
// core's commands call it.

#include "shell/gtk_app_handle.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/components/events.hpp"
#include "shell/main_loop.hpp"
#include "shell/windows.hpp"
#include "support/temp_home.hpp"

namespace tessavaron::shell {
namespace {

using namespace std::chrono_literals;

class GtkAppHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) {
      GTEST_SKIP() << "no display";
    }
    adopt_current_thread_as_main();
    context_ = webkit_web_context_new_ephemeral();
    WindowHooks hooks;
    hooks.on_page_gone = [this](std::string_view label) { events_->forget_window(label); };
    windows_ = std::make_unique<Windows>(context_, false, std::move(hooks),
                                         std::span<const unsigned char>(), 32);
    events_ = std::make_unique<EventHub>([](std::string_view, const std::string&) {});
    handle_ = std::make_unique<GtkAppHandle>(*windows_, *events_, context_);
  }
  void TearDown() override {
    handle_.reset();
    windows_.reset();
    if (context_ != nullptr) {
      g_object_unref(context_);
    }
  }

  // Spins the main loop until `future` is ready, running `each_turn` as it goes.
  template <class T>
  T await(std::future<T>& future, const std::function<void()>& each_turn = {}) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (future.wait_for(0ms) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out";
        break;
      }
      while (gtk_events_pending()) {
        gtk_main_iteration_do(FALSE);
      }
      if (each_turn) {
        each_turn();
      }
      std::this_thread::sleep_for(5ms);
    }
    // A future that is still pending would block for ever; the failure above is enough.
    return future.wait_for(0ms) == std::future_status::ready ? future.get() : T{};
  }

  static GtkFileChooser* open_file_chooser() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkFileChooser* found = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
          gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        found = GTK_FILE_CHOOSER(item->data);
      }
    }
    g_list_free(toplevels);
    return found;
  }

  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<EventHub> events_;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<GtkAppHandle> handle_;
};

TEST_F(GtkAppHandleTest, PickFileBlocksItsCallerUntilTheUserChooses) {
  testing::TempDir dir;
  const auto deck = dir.path() / "deck.html";
  testing::write_file(deck, "<div class=slide></div>");

  auto picked = std::async(std::launch::async, [this] {
    return handle_->pick_file("Open", {FileFilter{"HTML", {"html", "htm"}}});
  });
  bool selected = false;
  bool answered = false;
  auto path = await(picked, [&] {
    GtkFileChooser* chooser = answered ? nullptr : open_file_chooser();
    if (chooser == nullptr) {
      return;
    }
    if (!selected) {
      if (gtk_file_chooser_get_filter(chooser) != nullptr) {
        EXPECT_STREQ(gtk_file_filter_get_name(gtk_file_chooser_get_filter(chooser)), "HTML");
      }
      gtk_file_chooser_select_filename(chooser, deck.c_str());
      selected = true;
      return;
    }
    // The chooser takes the selection once it has read the folder; answer after that.
    std::unique_ptr<char, decltype(&g_free)> current(gtk_file_chooser_get_filename(chooser),
                                                     g_free);
    if (current && deck == current.get()) {
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
      answered = true;
    }
  });
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, deck);
}

TEST_F(GtkAppHandleTest, CancelledDialogAnswersNothing) {
  auto picked = std::async(std::launch::async, [this] { return handle_->pick_folder("Pick"); });
  bool answered = false;
  auto path = await(picked, [&] {
    if (answered) {
      return;
    }
    if (GtkFileChooser* chooser = open_file_chooser()) {
      EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
      gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
      answered = true;
    }
  });
  EXPECT_FALSE(path.has_value());
}

// A start waits for the site data to be gone; WebKit's error, or no answer within the bound, is
// said once on the error stream and answered as a failure, never taken for a clean clear.
TEST_F(GtkAppHandleTest, ForgettingSiteDataAnswersWebKitsVerdictWithinABound) {
  const auto forget = [this](GtkAppHandle& handle) {
    auto forgotten = std::async(std::launch::async, [&handle] {
      const Status status = handle.forget_site_data();
      return status ? std::string("cleared") : status.error();
    });
    return await(forgotten);
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(forget(*handle_), "cleared");  // WebKit's own clear of a real context
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  struct Case {
    const char* what;
    GtkAppHandle::SiteDataClearer clearer;
    const char* answer;
  };
  std::vector<SiteDataDone> unanswered;  // kept, never called, until the end of the test
  const Case cases[] = {
      {"an error", [](WebKitWebContext*, const SiteDataDone& done) { done(fail("disk full")); },
       "disk full"},
      {"no answer",
       [&unanswered](WebKitWebContext*, SiteDataDone done) {
         unanswered.push_back(std::move(done));
       },
       "WebKit did not answer within 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GtkAppHandle handle(*windows_, *events_, context_, c.clearer, 1s);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(forget(handle), c.answer);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("Could not clear the site data: ") + c.answer + "\n");
  }
  // An answer that comes after the wait gave up is nobody's, and says nothing more.
  ::testing::internal::CaptureStderr();
  for (auto& done : unanswered) {
    done(Status());
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(GtkAppHandleTest, WindowsByLabelFromAnotherThread) {
  const WindowSpec spec{"audience", "about:blank", "Tessavaron — Audience", 640, 360};
  auto created = std::async(std::launch::async, [&] { return handle_->create_window(spec).ok(); });
  EXPECT_TRUE(await(created));
  auto exists = std::async(std::launch::async, [&] { return handle_->has_window("audience"); });
  EXPECT_TRUE(await(exists));
  EXPECT_STREQ(gtk_window_get_title(windows_->gtk_window("audience")), "Tessavaron — Audience");

  auto twice = std::async(std::launch::async, [&] { return handle_->create_window(spec); });
  auto second = await(twice);
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().find("already exists"), std::string::npos);

  // The audience page has a content manager of its own, without the relay's handler.
  WebKitWebView* view = windows_->view("audience");
  ASSERT_NE(view, nullptr);

  auto closed =
      std::async(std::launch::async, [&] { return handle_->close_window("audience").ok(); });
  EXPECT_TRUE(await(closed));
  auto gone = std::async(std::launch::async, [&] {
    for (int i = 0; i < 200 && handle_->has_window("audience"); ++i) {
      std::this_thread::sleep_for(10ms);
    }
    return handle_->has_window("audience");
  });
  EXPECT_FALSE(await(gone));
  auto missing = std::async(std::launch::async, [&] { return handle_->close_window("audience"); });
  EXPECT_FALSE(await(missing).ok());
}

}  // namespace
}  // namespace tessavaron::shell
