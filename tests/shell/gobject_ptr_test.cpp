/*
 * Checks that GObjectPtr adds or takes over GObject references as its constructors say, and that
 * ErrorOut lets a GErrorPtr receive a GLib error out-parameter, so it holds only the latest call's
 * error.
 */
#include "shell/gobject_ptr.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"

namespace tessavaron::shell {
namespace {

// Reads GLib's own reference count on the instance, atomically, rather than anything the wrapper
// keeps.
guint references(GObject* object) { return g_atomic_int_get(&object->ref_count); }

TEST(GObjectPtr, HoldsOneReferenceEachAndReleasesTheLastOne) {
  bool finalized = false;
  auto* raw = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  // The weak reference runs when the object is finalized and sets the flag, which is how the test
  // sees the last owner let go.
  g_object_weak_ref(
      raw, [](gpointer done, GObject*) { *static_cast<bool*>(done) = true; }, &finalized);
  {
    // adopt takes over the one reference g_object_new returned without adding another, so the
    // count stays at 1.
    auto adopted = GObjectPtr<GObject>::adopt(raw);
    EXPECT_EQ(references(raw), 1U);
    auto retained = GObjectPtr<GObject>::retain(raw);
    GObjectPtr<GObject> copy = adopted;
    // retain and the copy each add one reference: 1 + 1 + 1 = 3.
    EXPECT_EQ(references(raw), 3U);
    GObjectPtr<GObject> moved = std::move(copy);
    // A move hands its reference over, so the count does not change.
    EXPECT_EQ(references(raw), 3U);
    copy = moved;
    moved = std::move(copy);
    EXPECT_EQ(references(raw), 3U);
    retained.reset();
    EXPECT_EQ(references(raw), 2U);
  }
  // Leaving the block drops the two remaining owners, adopted and moved, and only then is the
  // object finalized.
  EXPECT_TRUE(finalized);
}

TEST(ErrorOut, TheOwnerHoldsTheErrorOfTheLastCall) {
  testing::TempDir dir;
  const auto file = dir.path() / "present.txt";
  testing::write_file(file, "x");
  GErrorPtr error;
  gchar* contents = nullptr;
  EXPECT_FALSE(g_file_get_contents((dir.path() / "absent.txt").c_str(), &contents, nullptr,
                                   ErrorOut(error)));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
  // The next call through the same owner starts clean, and its success leaves it empty.
  EXPECT_TRUE(g_file_get_contents(file.c_str(), &contents, nullptr, ErrorOut(error)));
  EXPECT_EQ(error, nullptr);
  g_free(contents);
}

}  // namespace
}  // namespace tessavaron::shell
