// "Try a Sample" from a folder the presenter cannot write, or from the installed package: the
// sample is presented from a copy in the per-user data folder, so its image slot can be filled,
// and no file of the package is written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "slides/library_fixture.hpp"
#include "slides/sample_deck.hpp"
#include "support/as_nobody.hpp"

namespace tessavaron::slides {
namespace {

namespace fs = std::filesystem;
using testing::as_nobody;
using testing::read_file;
using testing::write_file;

constexpr long long PACKAGE_BUILT = 1'600'000'000;  // long before any copy is made

void set_mtime(const fs::path& path, long long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

bool writable(const fs::path& path) {
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Every file and folder under a root, with what a write would change.
struct Snapshot {
  std::map<std::string, std::string> bytes;
  std::map<std::string, std::pair<unsigned, long long>> metadata;  // mode, mtime in nanoseconds
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& root) {
  Snapshot taken;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
    const std::string relative = fs::relative(entry.path(), root).string();
    taken.metadata[relative] = {info.st_mode,
                                info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
    if (entry.is_regular_file()) {
      taken.bytes[relative] = read_file(entry.path());
    }
  }
  return taken;
}

// Takes write permission away from everyone, as a package's files and folders are for a user.
void make_read_only(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    fs::permissions(entry.path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  fs::permissions(root, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

class SampleCopy : public testing::LibraryTest {
 protected:
  SampleCopy() {
    write_file(packaged() / INTRO_SAMPLE_FILE, "packaged deck");
    write_file(packaged() / "assets" / "photo.png", "packaged picture");
    write_file(packaged() / "diagram.svg", "<svg/>");
    for (const auto& file : {packaged() / INTRO_SAMPLE_FILE, packaged() / "assets" / "photo.png",
                             packaged() / "diagram.svg"}) {
      set_mtime(file, PACKAGE_BUILT);
    }
  }
  ~SampleCopy() override {
    // Writable again, so the sandbox can be removed.
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(scratch(), ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }

  // The samples folder of an installed program: {prefix}/share/tessavaron/samples.
  fs::path packaged() const { return scratch() / "usr" / "share" / "tessavaron" / "samples"; }
  fs::path copies() const { return data_dir() / "samples"; }
  fs::path copy() const { return copies() / INTRO_SAMPLE_FILE; }

  // The sample presented by an installed program whose samples folder is packaged().
  std::string present(const std::vector<fs::path>& candidates) {
    auto sample = load_sample_presentation(candidates, packaged());
    return sample ? *sample : "error: " + sample.error();
  }
  std::string present() { return present({"samples", "../samples", packaged()}); }
};

TEST_F(SampleCopy, ThePackagedSampleIsPresentedFromACopyWithItsPicturesAndThePackageIsUntouched) {
  make_read_only(packaged());
  const Snapshot before = snapshot(packaged());

  EXPECT_EQ(present(), fs::weakly_canonical(copy()).string());
  EXPECT_EQ(read_file(copy()), "packaged deck");
  EXPECT_EQ(read_file(copies() / "assets" / "photo.png"), "packaged picture");
  EXPECT_EQ(read_file(copies() / "diagram.svg"), "<svg/>");
  // The copy is the presenter's to change: a slot's picture can be stored beside it.
  EXPECT_TRUE(writable(copy()));
  EXPECT_TRUE(writable(copies() / "assets"));
  EXPECT_TRUE(writable(copies() / "assets" / "photo.png"));

  EXPECT_EQ(snapshot(packaged()), before);
}

TEST_F(SampleCopy, ThePackagedFolderIsCopiedWhicheverCandidateFindsItAndEvenWhenWritable) {
  // Run as root, the package's folder takes writes; it is still never written. Here the working
  // directory is the package's share folder, so the first candidate names it too.
  fs::create_directory_symlink(packaged(), work_dir() / "samples");
  const Snapshot before = snapshot(packaged());
  EXPECT_EQ(present(), fs::weakly_canonical(copy()).string());
  EXPECT_EQ(snapshot(packaged()), before);
}

TEST_F(SampleCopy, AWritableFolderOfItsOwnIsPresentedInPlace) {
  write_file(work_dir() / "samples" / INTRO_SAMPLE_FILE, "the clone's deck");
  EXPECT_EQ(present(), fs::canonical(work_dir() / "samples" / INTRO_SAMPLE_FILE).string());
  EXPECT_FALSE(fs::exists(copies()));
}

TEST_F(SampleCopy, TheCopyIsMadeOnceAndRefreshedWhenThePackagedSampleIsNewer) {
  ASSERT_EQ(present(), fs::weakly_canonical(copy()).string());
  // The presenter fills the slot and replaces the shipped picture.
  write_file(copies() / "assets" / "intro-photo.jpg", "the presenter's picture");
  write_file(copies() / "assets" / "photo.png", "the presenter's photo");
  const Snapshot made = snapshot(copies());

  EXPECT_EQ(present(), fs::weakly_canonical(copy()).string());
  EXPECT_EQ(snapshot(copies()), made);

  // An update installs a newer sample, built long before the copy was made, with a new picture.
  write_file(packaged() / INTRO_SAMPLE_FILE, "updated deck");
  set_mtime(packaged() / INTRO_SAMPLE_FILE, PACKAGE_BUILT + 100);
  write_file(packaged() / "assets" / "chart.png", "new picture");
  make_read_only(packaged());
  EXPECT_EQ(present(), fs::weakly_canonical(copy()).string());
  EXPECT_EQ(read_file(copy()), "updated deck");
  EXPECT_EQ(read_file(copies() / "assets" / "chart.png"), "new picture");
  // What the presenter stored stays.
  EXPECT_EQ(read_file(copies() / "assets" / "intro-photo.jpg"), "the presenter's picture");
  EXPECT_EQ(read_file(copies() / "assets" / "photo.png"), "the presenter's photo");
}

// Links in the copy's folder are never followed: one at the copy's own place (to the packaged
// sample, whose time would make it count as up to date) is replaced by a real copy, and pictures
// are never copied through a link to a folder, at whatever depth, into wherever it leads.
TEST_F(SampleCopy, LinksInTheCopysFolderAreNotFollowed) {
  write_file(packaged() / "assets" / "deeper" / "nested.png", "nested picture");
  make_read_only(packaged());
  const Snapshot before = snapshot(packaged());
  const fs::path elsewhere = scratch() / "elsewhere";
  fs::create_directories(elsewhere);

  struct Case {
    const char* what;
    bool copy_is_link;             // to the packaged sample
    std::optional<fs::path> link;  // a link to `elsewhere` in the copy's folder
    fs::path copied;               // a picture that is still copied
  };
  const Case cases[] = {
      {"the copy's place", true, std::nullopt, copies() / "assets" / "deeper" / "nested.png"},
      {"assets", false, copies() / "assets", copies() / "diagram.svg"},
      {"a folder below it", false, copies() / "assets" / "deeper",
       copies() / "assets" / "photo.png"},
  };
  for (const auto& c : cases) {
    fs::remove_all(copies());
    fs::create_directories(copies());
    if (c.copy_is_link) {
      fs::create_symlink(packaged() / INTRO_SAMPLE_FILE, copy());
    }
    if (c.link) {
      fs::create_directories(c.link->parent_path());
      fs::create_directory_symlink(elsewhere, *c.link);
    }

    EXPECT_EQ(present(), fs::canonical(copies()).string() + "/" + INTRO_SAMPLE_FILE) << c.what;
    EXPECT_EQ(fs::symlink_status(copy()).type(), fs::file_type::regular) << c.what;
    EXPECT_EQ(read_file(copy()), "packaged deck") << c.what;
    EXPECT_TRUE(writable(copy())) << c.what;
    EXPECT_TRUE(fs::exists(c.copied)) << c.what;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
    if (c.link) {
      EXPECT_EQ(fs::read_symlink(*c.link), elsewhere) << c.what;
    }
  }
  EXPECT_EQ(snapshot(packaged()), before);
}

TEST_F(SampleCopy, ACopyThatCannotBeMadeIsSaidSoAndThePackageIsNotPresented) {
  write_file(data_dir(), "a file where the data folder belongs");
  const Snapshot before = snapshot(packaged());
  const std::string answer = present();
  EXPECT_TRUE(answer.starts_with("error: Failed to copy sample: ")) << answer;
  EXPECT_EQ(snapshot(packaged()), before);
}

TEST_F(SampleCopy, AFolderThePresenterCannotWriteIsPresentedFromACopy) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs to switch to another user";
  }
  // Samples in a folder of another user, readable by everyone; the home folder nobody's own.
  const fs::path theirs = scratch() / "theirs" / "samples";
  write_file(theirs / "talk.html", "their deck");
  fs::create_directories(theirs / "assets");
  for (fs::path path = theirs / "assets"; path != scratch().parent_path().parent_path();
       path = path.parent_path()) {
    fs::permissions(path, fs::perms(0755));
  }
  fs::permissions(home(), fs::perms(0755));
  ASSERT_EQ(::chown(home().c_str(), 65534, 65534), 0);
  fs::permissions(work_dir(), fs::perms(0755));

  const std::string answer = as_nobody([&] {
    auto sample = load_sample_presentation({theirs}, packaged());
    if (!sample) {
      return "error: " + sample.error();
    }
    return *sample + (writable(fs::path(*sample).parent_path() / "assets") ? " writable" : "");
  });
  EXPECT_EQ(answer, fs::canonical(home()).string() + "/.tessavaron/samples/talk.html writable");
  EXPECT_EQ(read_file(copies() / "talk.html"), "their deck");
}

}  // namespace
}  // namespace tessavaron::slides
