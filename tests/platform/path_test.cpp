#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/fs/beneath.h"
#include "platform/fs/path.h"
#include "platform/text/cp932.h"
#include "support/bytes.h"
#include "support/tempdir.h"
#include "support/utf8.h"

namespace {

// Narrow literals are code page 932 here; UTF-8 host names are written as u8 literals.

// Each test runs with the system's openat2 and again with the walk that stands in for it where the
// system has none.
class PathTest : public TempDirTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    gamefs::WalkBeneathForTest(GetParam());
  }
  void TearDown() override {
    gamefs::WalkBeneathForTest(false);
    TempDirTest::TearDown();
  }
  // Enters a game folder beside a folder "outside" that holds shot.wav; the game's folder "wave" holds
  // real.wav, of these bytes.
  static void EnterAGameBesideAFolderOutside(const std::vector<uint8_t>& real) {
    ASSERT_EQ(::mkdir("game", 0755), 0);
    ASSERT_EQ(::mkdir("outside", 0755), 0);
    ASSERT_TRUE(WriteFileBytes("outside/shot.wav", {7}));
    ASSERT_EQ(::chdir("game"), 0);
    ASSERT_EQ(::mkdir("wave", 0755), 0);
    ASSERT_TRUE(WriteFileBytes("wave/real.wav", real));
  }
};

TEST_P(PathTest, BackslashesSplitFoldersButNeverTrailBytes) {
  // "表" is 0x95 0x5C in code page 932: its trail byte is a backslash.
  std::string hyou = "\x95\x5C";
  ASSERT_EQ(Cp932ToUtf8(hyou), Utf8(u8"表"));
  ASSERT_EQ(hyou, "表");
  ASSERT_TRUE(MakeGameDirectory("data"));
  ASSERT_TRUE(MakeGameDirectory("data\\" + hyou));
  FILE* f = OpenGameFile("data\\" + hyou + "\\" + hyou + ".txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct stat st;
  EXPECT_EQ(::stat(Utf8(u8"data/表/表.txt").c_str(), &st), 0);
  auto names = ListGameDirectory("data");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], hyou);
}

TEST_P(PathTest, MissingNamesMatchWithoutRegardToCaseFolderByFolder) {
  ASSERT_EQ(::mkdir("BGM", 0755), 0);
  ASSERT_EQ(::mkdir("BGM/Sub", 0755), 0);
  WriteFileBytes("BGM/Sub/Title.MID", {1});
  EXPECT_EQ(ResolveHostPath("bgm\\sub\\title.mid"), "BGM/Sub/Title.MID");
  EXPECT_TRUE(GamePathIsFile("bgm/SUB/TITLE.mid"));
  EXPECT_FALSE(GamePathIsDirectory("bgm\\sub\\title.mid"));
  // A name that does not exist yet keeps its spelling, inside the matched folders.
  EXPECT_EQ(ResolveHostPath("bgm\\sub\\New.mid"), "BGM/Sub/New.mid");
}

TEST_P(PathTest, DataPathsStayInsideTheGameFolder) {
  struct Case {
    const char* path;
    bool program;
    bool data;
  };
  for (Case c : {Case{"data\\stg4\\a.stg4_914", true, true}, Case{"..\\secret", true, false},
                 Case{"data\\..\\..\\x", true, false}, Case{"/etc/passwd", true, false},
                 Case{"\\etc\\passwd", true, false}, Case{"C:\\game\\a.dat", false, false},
                 Case{"", false, false}}) {
    EXPECT_EQ(!ResolveHostPath(c.path, PathOrigin::Program).empty(), c.program) << c.path;
    EXPECT_EQ(!ResolveHostPath(c.path, PathOrigin::Data).empty(), c.data) << c.path;
  }
  EXPECT_EQ(OpenGameFile("..\\x", "wb", PathOrigin::Data), nullptr);
}

// Symbolic links inside the game folder: a read follows one only to a place inside the folder; a
// write, a rename, a removal and a new folder never pass through one.
TEST_P(PathTest, LinksAreReadOnlyInsideTheFolderAndNeverWrittenThrough) {
  ASSERT_NO_FATAL_FAILURE(EnterAGameBesideAFolderOutside({1}));
  ASSERT_EQ(::symlink("../../outside/shot.wav", "wave/shot.wav"), 0);
  ASSERT_EQ(::symlink("real.wav", "wave/alias.wav"), 0);
  ASSERT_EQ(::symlink("../outside", "user_data"), 0);
  ASSERT_EQ(::symlink("wave", "sounds"), 0);
  ASSERT_EQ(::symlink("../wave/real.wav", "wave/up.wav"), 0);
  ASSERT_EQ(::symlink("loop.wav", "wave/loop.wav"), 0);
  // A link to an absolute path counts as one that leads out, even to a place inside.
  const std::string game = GetCurrentGameDirectory();
  ASSERT_EQ(::symlink((GetCurrentHostDirectory() + "/wave/real.wav").c_str(), "wave/abs.wav"), 0);

  struct Case {
    std::string path;
    bool read;
  };
  for (const Case& c : {Case{"wave\\alias.wav", true}, Case{"sounds\\real.wav", true}, Case{"SOUNDS\\REAL.WAV", true},
                        Case{"wave\\up.wav", true}, Case{"wave\\shot.wav", false}, Case{"user_data\\shot.wav", false},
                        Case{"SOUNDS\\Shot.WAV", false}, Case{"wave\\abs.wav", false}, Case{"wave\\loop.wav", false}}) {
    // An absolute path into the game folder is taken as the path inside it.
    for (const std::string& path : {c.path, game + "\\" + c.path}) {
      for (PathOrigin origin : {PathOrigin::Program, PathOrigin::Data}) {
        if (path[0] == '/' && origin == PathOrigin::Data) continue;
        FILE* f = OpenGameFile(path, "rb", origin);
        EXPECT_EQ(f != nullptr, c.read) << path;
        if (f) std::fclose(f);
        EXPECT_EQ(GamePathIsFile(path, origin), c.read) << path;
      }
    }
  }
  EXPECT_TRUE(cGameFolderListing("wave").IsFile("alias.wav"));
  EXPECT_FALSE(cGameFolderListing("wave").IsFile("shot.wav"));
  EXPECT_FALSE(cGameFolderListing("user_data").IsFile("shot.wav"));

  // Nothing is made or changed through a link, even one that stays inside.
  EXPECT_EQ(OpenGameFile("user_data\\Option.dat", "wb"), nullptr);
  EXPECT_EQ(OpenGameFile("wave\\alias.wav", "wb"), nullptr);
  EXPECT_EQ(OpenGameFile("sounds\\new.wav", "ab"), nullptr);
  EXPECT_FALSE(MakeGameDirectory("user_data\\story"));
  EXPECT_FALSE(RenameGameFile("wave\\real.wav", "user_data\\real.wav"));
  EXPECT_FALSE(RemoveGameFile("user_data\\shot.wav"));
  EXPECT_EQ(OpenGameFile(game + "\\user_data\\Option.dat", "wb"), nullptr);
  EXPECT_FALSE(MakeGameDirectory(game + "\\user_data\\story"));
  EXPECT_EQ(OpenGameFile("sounds/host.wav", "wb", PathOrigin::Host), nullptr);  // a host path inside
  struct stat st;
  EXPECT_NE(::stat("../outside/Option.dat", &st), 0);
  EXPECT_NE(::stat("../outside/story", &st), 0);
  EXPECT_NE(::stat("../outside/real.wav", &st), 0);
  EXPECT_NE(::stat("wave/host.wav", &st), 0);
  EXPECT_EQ(ReadFileBytes("../outside/shot.wav"), std::vector<uint8_t>{7});
  EXPECT_EQ(ReadFileBytes("wave/real.wav"), std::vector<uint8_t>{1});
  // Plain files and folders are written as before.
  FILE* f = OpenGameFile("wave\\new.wav", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(MakeGameDirectory("bgm"));
}

// The link that keeps a path from being written: the one among its folders that leads out of the
// game folder (past which nothing is resolved or listed), else the first; the game folder itself
// lists as "".
TEST_P(PathTest, TheLinkOnAPathsWayIsNamedAndNothingPastOneLeadingOutIsListed) {
  ASSERT_EQ(::mkdir("game", 0755), 0);
  ASSERT_EQ(::mkdir("outside", 0755), 0);
  ASSERT_TRUE(WriteFileBytes("outside/Shot.wav", {7}));
  ASSERT_EQ(::chdir("game"), 0);
  ASSERT_EQ(::mkdir("wave", 0755), 0);
  ASSERT_TRUE(WriteFileBytes("wave/real.wav", {1}));
  ASSERT_EQ(::symlink("../outside", "user_data"), 0);
  ASSERT_EQ(::symlink("wave", "sounds"), 0);
  ASSERT_EQ(::symlink("../../outside", "wave/out"), 0);

  struct Case {
    const char* path;
    std::string link;
    bool outside;
  };
  for (const Case& c : {Case{"user_data\\story\\Story01.dat", "user_data", true},
                        Case{"USER_DATA\\shot.wav", "USER_DATA", true},  // named as the path spells it
                        Case{"sounds\\real.wav", "sounds", false},
                        Case{"sounds\\out\\shot.wav", "sounds\\out", true},
                        Case{"wave\\real.wav", "", false},
                        Case{"user_data", "", false},  // the last name is not a folder on the way
                        Case{"user_data\\..\\wave\\real.wav", "", false}}) {
    bool outside = !c.outside;
    EXPECT_EQ(GamePathFolderLink(c.path, PathOrigin::Program, &outside), c.link) << c.path;
    EXPECT_EQ(outside, c.outside) << c.path;
  }
  EXPECT_EQ(ResolveHostPath("USER_DATA\\shot.wav"), "");
  EXPECT_EQ(ResolveHostPath("sounds\\real.wav"), "sounds/real.wav");
  for (const char* folder : {"user_data", "sounds\\out", "sounds\\out\\sub"})
    EXPECT_TRUE(ListGameDirectory(folder).empty()) << folder;
  std::vector<std::string> names = ListGameDirectory("");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"sounds", "user_data", "wave"}));
}

// What a failed open met is what its message says: the system's reason, or what the open refused, as
// it found it (a look at the file afterwards could find another file since).
TEST_P(PathTest, AFailedOpenKeepsWhatItMet) {
  ASSERT_NO_FATAL_FAILURE(EnterAGameBesideAFolderOutside({1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(::mkfifo("wave/pipe.wav", 0644), 0);
  ASSERT_EQ(::mkdir("wave/folder.wav", 0755), 0);
  ASSERT_EQ(::symlink((GetCurrentHostDirectory() + "/wave/real.wav").c_str(), "wave/abs.wav"), 0);
  ASSERT_EQ(::symlink("../../outside/shot.wav", "wave/shot.wav"), 0);
  ASSERT_EQ(::symlink("nothing.wav", "wave/gone.wav"), 0);
  ASSERT_EQ(::symlink("real.wav", "wave/alias.wav"), 0);
  ASSERT_EQ(::symlink("../outside", "user_data"), 0);
  const std::string absolute = " is a symbolic link to an absolute path, which counts as leading out of the game "
                               "folder: only a relative link to a place inside it is followed";
  const std::string out = " is a symbolic link that leads out of the game folder";

  struct Case {
    const char* path;
    const char* mode;  // "rb", "wb", or "4": read with a limit of 4 bytes
    PathOrigin origin;
    std::string why;
  };
  const Case cases[] = {
      {"wave\\real.wav", "rb", PathOrigin::Data, ""},
      {"wave\\missing.wav", "rb", PathOrigin::Data, "No such file or directory"},
      {"wave\\pipe.wav", "rb", PathOrigin::Data, "a named pipe, not a regular file"},
      {"wave\\folder.wav", "rb", PathOrigin::Data, "a folder, not a regular file"},
      {"wave\\abs.wav", "rb", PathOrigin::Data, "wave\\abs.wav" + absolute},
      {"wave\\shot.wav", "rb", PathOrigin::Data, "wave\\shot.wav" + out},
      {"user_data\\shot.wav", "rb", PathOrigin::Program, "user_data" + out},
      {"wave\\gone.wav", "rb", PathOrigin::Data, "No such file or directory"},  // a link to no file inside
      {"..\\game\\wave\\real.wav", "rb", PathOrigin::Data, "the path leads out of the game folder"},
      {"wave\\real.wav", "4", PathOrigin::Data, "larger than the 4 bytes a file of its kind may hold"},
      {"wave\\new.wav", "wb", PathOrigin::Program, ""},
      {"wave\\pipe.wav", "wb", PathOrigin::Program, "a named pipe, not a regular file"},
      {"wave\\alias.wav", "wb", PathOrigin::Program,
       "wave\\alias.wav is a symbolic link, which saves are never written through"},
      {"user_data\\Option.dat", "wb", PathOrigin::Program, "user_data" + out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.mode);
    const bool write = c.mode[0] == 'w';
    FILE* f = c.mode[0] == '4' ? OpenGameFileToRead(c.path, c.origin, 4) : OpenGameFile(c.path, c.mode, c.origin);
    EXPECT_EQ(f != nullptr, c.why.empty());
    if (f) std::fclose(f);
    const GameFileOutcome& met = write ? LastGameFileWrite() : LastGameFileRead();
    EXPECT_EQ(met.path, c.path);
    EXPECT_EQ(met.why, c.why);
    std::string why;
    if (!write && c.mode[0] != '4') {
      EXPECT_EQ(GamePathIsFile(c.path, c.origin, &why), c.why.empty());
      EXPECT_EQ(why, c.why);
    }
  }
  // Only an open to read is a read's outcome, and the other way round.
  ASSERT_EQ(OpenGameFile("wave\\missing.wav", "rb", PathOrigin::Data), nullptr);
  FILE* written = OpenGameFile("wave\\other.wav", "wb");
  ASSERT_NE(written, nullptr);
  std::fclose(written);
  EXPECT_EQ(LastGameFileRead().path, "wave\\missing.wav");
  EXPECT_EQ(LastGameFileRead().why, "No such file or directory");
  EXPECT_EQ(LastGameFileWrite().why, "");
}

// The link the walk opened as its last name, then gone or replaced before it is read: the walk takes
// the step again on what the name is now, never giving back a failure without its reason.
enum class LinkFate { Removed, MadeAFile };
LinkFate g_linkFate;
bool g_bLinkChanged = false;
void ChangeTheLink(const std::string& name) {
  if (g_bLinkChanged || name != "lnk.wav") return;
  g_bLinkChanged = true;
  ::unlink("wave/lnk.wav");
  if (g_linkFate == LinkFate::MadeAFile) WriteFileBytes("wave/lnk.wav", {3});
}

// The step is the walk's, which stands in where the system has no openat2.
class WalkTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    gamefs::WalkBeneathForTest(true);
  }
  void TearDown() override {
    gamefs::WalkBeneathForTest(false);
    gamefs::SetTestStepHook(gamefs::TestStep::LinkRead, nullptr);
    TempDirTest::TearDown();
  }
};

TEST_F(WalkTest, ALinkChangedBetweenItsOpenAndItsReadIsLookedAtAgain) {
  ASSERT_EQ(::mkdir("wave", 0755), 0);
  gamefs::SetTestStepHook(gamefs::TestStep::LinkRead, ChangeTheLink);
  const struct {
    LinkFate fate;
    int error;  // 0: opened
  } cases[] = {{LinkFate::Removed, ENOENT}, {LinkFate::MadeAFile, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fate));
    ::unlink("wave/lnk.wav");
    ASSERT_EQ(::symlink("missing.wav", "wave/lnk.wav"), 0);
    g_linkFate = c.fate;
    g_bLinkChanged = false;
    errno = 0;
    const gamefs::cFd fd(gamefs::OpenBeneath("wave/lnk.wav", O_PATH, gamefs::Links::Inside));
    const int error = fd.Ok() ? 0 : errno;
    EXPECT_TRUE(g_bLinkChanged);
    EXPECT_EQ(fd.Ok(), c.error == 0);
    EXPECT_EQ(error, c.error);
    struct stat st;
    EXPECT_TRUE(!fd.Ok() || (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)));
  }
}

TEST_P(PathTest, CurrentFolderIsAnAbsoluteGamePath) {
  std::string cwd = GetCurrentGameDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd[0], '/');
  WriteFileBytes("f.txt", {1});
  EXPECT_TRUE(GamePathIsFile(cwd + "\\f.txt"));
}

INSTANTIATE_TEST_SUITE_P(Open, PathTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Walk" : "Openat2"; });

TEST(Cp932, ConvertsBothWaysAndReplacesBadBytes) {
  EXPECT_EQ(Utf8ToCp932(Utf8(u8"ソード")), "\x83\x5C\x81\x5B\x83\x68");
  EXPECT_EQ(Cp932ToUtf8("ソード"), Utf8(u8"ソード"));
  EXPECT_EQ(Cp932ToUtf8("a\\b"), "a\\b");  // never a yen sign
  EXPECT_EQ(Cp932ToUtf8("a\x81"), "a?");
}

// What a build with UTF-8 literals prints: its own words in UTF-8 around a file name from the data.
TEST(Cp932, MixedTextKeepsUtf8AndConvertsTheRest) {
  const struct {
    std::string in, out;
  } cases[] = {
      {Utf8(u8"ステージファイル ") + "\x83\x5C\x81\x5B\x83\x68.stg" + Utf8(u8" の読み込みに失敗しました！"),
       Utf8(u8"ステージファイル ソード.stg の読み込みに失敗しました！")},
      {"a\\b", "a\\b"},
      {"\x95\x5C", Utf8(u8"表")},                         // a trail byte that is a backslash
      {"\xC3\xA9\x81", Utf8(u8"é") + "?"},              // a lone lead byte after UTF-8
      {"\xF0\x9F\x8E\xAE\x82\xA0", Utf8(u8"🎮あ")},
  };
  for (const auto& c : cases) EXPECT_EQ(MixedCp932ToUtf8(c.in), c.out) << testing::PrintToString(c.in);
}

}  // namespace
