// The paths the file choosers give back: moving through folders (a name whose trail byte is a
// backslash included), typed paths, and the open with several files allowed, through the program's
// own OpenFileDialog and SaveFileDialog; the filter's patterns; typed paths that lead out of the game
// folder, refused in the chooser, and the request's own check of the path it is given; and, through
// the replay's choosers as the game runs them, the names made whole and the names refused with the
// reason, and Ctrl+A in the name field.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/path.h"
#include "platform/text/cp932.h"
#include "platform/win/dialogs.h"
#include "platform/win/keys.h"
#include "platform/win/msgbox.h"
#include "shell/appdialogs.h"
#include "shell/filedialog.h"
#include "dialog_script.h"
#include "support/tempdir.h"

using namespace script;

namespace {

const char kStageFilter[] = "StageFile\0*.stg4_*\0";
// "表" in code page 932 is 0x95 0x5C: its trail byte is a backslash.
const std::string kTrailFolder = "表";

// The texts of the boxes shown, one after the other, for a failure's message.
std::string TextsOf(const std::vector<MessageBoxRecord>& boxes) {
  std::string texts = std::to_string(boxes.size()) + " boxes";
  for (const MessageBoxRecord& box : boxes) texts += "\n---\n" + box.text;
  return texts;
}

class ChooserPathTest : public TempDirTest {
 protected:
  // The game folder is a folder of the test's own, beside a folder outside it.
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::create_directory(dir_ + "/game");
    std::filesystem::current_path(dir_ + "/game");
    outside_ = dir_ + "/outside";
    std::filesystem::create_directory(outside_);
    dlg::ResetForTest();
    msgbox::Reset();
    msgbox::SetHeadless(true);
    for (const std::string& folder : {std::string("data"), std::string("data\\stg4"), std::string("data\\stg4\\sub"),
                                       "data\\stg4\\" + kTrailFolder, std::string("data\\stg4\\v1.0")})
      ASSERT_TRUE(MakeGameDirectory(folder)) << folder;
    for (const std::string& file : {std::string("data\\stg4\\a.stg4_914"), std::string("data\\stg4\\sub\\b.stg4_914"),
                                    "data\\stg4\\" + kTrailFolder + "\\c.stg4_914"}) {
      FILE* f = OpenGameFile(file, "wb");
      ASSERT_NE(f, nullptr) << file;
      std::fputs("x", f);
      std::fclose(f);
    }
  }
  void TearDown() override {
    dlg::ResetForTest();
    msgbox::Reset();
    TempDirTest::TearDown();
  }

  std::string outside_;
};

TEST_F(ChooserPathTest, TheListShowsFoldersFirstAndLeavesOutWhatCannotBeChosen) {
  // A file whose name has no code-page-932 form, made on the host.
  std::ofstream(std::filesystem::path(ResolveHostPath("data\\stg4")) / std::filesystem::path(u8"\U0001F600.stg4_914"))
      << "x";
  // Links out of the game folder, named as stages: nothing that could be chosen.
  std::filesystem::create_symlink("/etc/passwd", "data/stg4/away.stg4_914");
  std::filesystem::create_directory_symlink("/etc", "data/stg4/etc.stg4_914");
  std::vector<std::string> entries, missing;
  dlg::PushSteps({Look([&](HWND h) { entries = View(h, kChooserList).entries; }), Click(IDCANCEL)});
  char buf[260] = "old";
  EXPECT_EQ(OpenFileDialog(nullptr, buf, sizeof buf, "data\\stg4\\", "t", kStageFilter, "stg4_*", 0, nullptr), 0);
  EXPECT_EQ(entries, (std::vector<std::string>{"..\\", "sub\\", "v1.0\\", kTrailFolder + "\\", "a.stg4_914"}));
  EXPECT_EQ(std::string(buf), "");

  // A folder that cannot be read is an empty list, and the chooser still answers.
  dlg::PushSteps({Look([&](HWND h) { missing = View(h, kChooserList).entries; }), Click(IDCANCEL)});
  EXPECT_EQ(OpenFileDialog(nullptr, buf, sizeof buf, "data\\none\\", "t", kStageFilter, "stg4_*", 0, nullptr), 0);
  EXPECT_EQ(missing, std::vector<std::string>{"..\\"});
}

TEST_F(ChooserPathTest, OpenGivesTheGamePathOfTheChosenFile) {
  struct Case {
    const char* name;
    std::vector<dlg::ScriptStep> steps;
    std::string path;
  };
  const std::string trailDir = "data\\stg4\\" + kTrailFolder + "\\";
  const Case cases[] = {
      {"a file of the first folder", {Pick("a.stg4_914"), Click(IDOK)}, "data\\stg4\\a.stg4_914"},
      {"into a sub-folder", {Pick("sub\\"), Click(IDOK), Pick("b.stg4_914"), Click(IDOK)}, "data\\stg4\\sub\\b.stg4_914"},
      // Enter presses OK and leaves the focus in the name field.
      {"a folder typed without its backslash, and Enter", {Type("sub"), Key(VK_RETURN), Type("b.stg4_914"), Key(VK_RETURN)},
       "data\\stg4\\sub\\b.stg4_914"},
      {"a typed path through a folder", {Type("sub\\b.stg4_914"), Click(IDOK)}, "data\\stg4\\sub\\b.stg4_914"},
      {"into the folder whose trail byte is a backslash",
       {Pick(kTrailFolder + "\\"), Click(IDOK), Pick("c.stg4_914"), Click(IDOK)}, trailDir + "c.stg4_914"},
      {"typed through that folder", {Type(U8(u8"表\\c.stg4_914")), Click(IDOK)}, trailDir + "c.stg4_914"},
      {"into it and back up", {Pick(kTrailFolder + "\\"), Click(IDOK), Pick("..\\"), Click(IDOK), Pick("a.stg4_914"),
                               Click(IDOK)},
       "data\\stg4\\a.stg4_914"},
      {"up to the game folder and a typed path from there",
       {Pick("..\\"), Click(IDOK), Pick("..\\"), Click(IDOK), Click(kChooserName), Type("data\\stg4\\a.stg4_914"),
        Click(IDOK)},
       "data\\stg4\\a.stg4_914"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg::PushSteps(c.steps);
    char buf[260] = "old";
    ASSERT_EQ(OpenFileDialog(nullptr, buf, sizeof buf, "data\\stg4\\", "t", kStageFilter, "stg4_*", 0, nullptr), 1);
    EXPECT_EQ(std::string(buf), c.path);
    EXPECT_TRUE(GamePathIsFile(buf));
    EXPECT_TRUE(msgbox::TakeRecords().empty());
  }
}

// What the chooser shows: the folder, the name field, the list and the entry selected in it.
struct Shown {
  std::string folder, name;
  std::vector<std::string> entries;
  int selected;
  bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{" << s.folder << " | " << s.name << " | " << ::testing::PrintToString(s.entries) << " | " << s.selected
      << "}";
}

// Each folder shows with its first entry selected and named, so that Return takes what shows
// highlighted; the game folder lists its folders and files of the kind, with no way above it.
TEST_F(ChooserPathTest, EachFolderShowsOnItsFirstEntryUpToTheGameFolder) {
  for (const std::string& file : {std::string("top.stg4_914"), std::string("notes.txt")}) {
    FILE* f = OpenGameFile(file, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::vector<Shown> shown;
  const auto look = Look([&](HWND h) {
    shown.push_back({View(h, kChooserFolder).text, View(h, kChooserName).text, View(h, kChooserList).entries,
                     dlg::GetListSelection(h, kChooserList)});
  });
  const std::vector<std::string> root{"data\\", "top.stg4_914"}, sub{"..\\", "b.stg4_914"};
  struct Case {
    const char* name;
    std::vector<dlg::ScriptStep> steps;
    std::vector<Shown> shown;
    std::string path;  // "" when cancelled
  };
  const Case cases[] = {
      // Down, then Return: the first file, which Down highlighted.
      {"down and return", {look, Key(VK_DOWN), Key(VK_RETURN)}, {{"data\\stg4\\sub\\", "..\\", sub, 0}},
       "data\\stg4\\sub\\b.stg4_914"},
      // Return on the highlighted "..": up, folder by folder, to the game folder, which has no "..";
      // a typed way above it is refused there, the name kept for typing over.
      {"up to the game folder",
       {look, Key(VK_RETURN), Key(VK_RETURN), Key(VK_RETURN), look, Type("..\\..\\"), Key(VK_RETURN), look,
        Click(IDCANCEL)},
       {{"data\\stg4\\sub\\", "..\\", sub, 0}, {".", "data\\", root, 0}, {".", "..\\..\\", root, 0}},
       ""},
      // From there into a folder shown, and a file of the kind at the game folder.
      {"into a folder of the game folder",
       {Key(VK_RETURN), Key(VK_RETURN), Key(VK_RETURN), Key(VK_RETURN), look, Click(IDCANCEL)},
       {{"data\\", "..\\", {"..\\", "stg4\\"}, 0}},
       ""},
      {"a file of the game folder",
       {Key(VK_RETURN), Key(VK_RETURN), Key(VK_RETURN), Key(VK_DOWN), Key(VK_RETURN)}, {}, "top.stg4_914"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    dlg::PushSteps(c.steps);
    char buf[260] = "old";
    EXPECT_EQ(OpenFileDialog(nullptr, buf, sizeof buf, "data\\stg4\\sub\\", "t", kStageFilter, "stg4_*", 0, nullptr),
              c.path.empty() ? 0 : 1);
    EXPECT_EQ(std::string(buf), c.path);
    EXPECT_EQ(shown, c.shown);
  }

  // A name given to start with stays, with nothing highlighted.
  shown.clear();
  dlg::PushSteps({look, Key(VK_RETURN)});
  char buf[260] = "mine.rpl4_914";
  ASSERT_EQ(SaveFileDialog(nullptr, buf, "data\\stg4\\sub\\", "t", "Replay\0*.rpl4_914\0", "rpl4_914", 1), 1);
  EXPECT_EQ(std::string(buf), "data\\stg4\\sub\\mine.rpl4_914");
  EXPECT_EQ(shown, (std::vector<Shown>{{"data\\stg4\\sub\\", "mine.rpl4_914", {"..\\"}, -1}}));
}

// The replay's save chooser as the game runs it (F1 on a result), then the replay's load chooser:
// what the chooser lists of the replay folder after the names saved there.
class ReplayChooserTest : public ChooserPathTest {
 protected:
  void SetUp() override {
    ChooserPathTest::SetUp();
    for (const char* folder : {"user_data", "user_data\\rpl4", "user_data\\rpl4\\v1.0"})
      ASSERT_TRUE(MakeGameDirectory(folder)) << folder;
  }
  // The steps in the chooser of `request`; what it answers, and the path chosen in *path.
  static int Request(UINT request, const std::vector<dlg::ScriptStep>& steps, std::string* path) {
    dlg::PushSteps(steps);
    *path = "";
    return RunAppRequestDialog(request, 0, *path);
  }
  // The one box shown since the last look: the name typed quoted on its first line (a long one by its
  // beginning and its end), and each of `words` in its text.
  static void ExpectRefusal(const std::string& typed, const std::vector<std::string>& words) {
    const std::vector<MessageBoxRecord> boxes = msgbox::TakeRecords();
    ASSERT_EQ(boxes.size(), 1u) << TextsOf(boxes);
    const std::string quoted = typed.size() <= 70 ? typed : typed.substr(0, 44) + "…" + typed.substr(typed.size() - 24);
    EXPECT_EQ(boxes[0].text.substr(0, boxes[0].text.find('\n')), "\"" + quoted + "\"") << boxes[0].text;
    for (const std::string& word : words) EXPECT_NE(boxes[0].text.find(word), std::string::npos) << boxes[0].text;
  }
  // The entries of the replay folder in the load chooser.
  static std::vector<std::string> Listed() {
    std::vector<std::string> entries;
    std::string path;
    Request(WMU_OPENREPLAY, {Look([&](HWND h) { entries = View(h, kChooserList).entries; }), Key(VK_ESCAPE)}, &path);
    return entries;
  }
};

// A name is made whole as the desktop's save dialog makes it, so that the load chooser lists the
// replay again: the filter's extension follows a name without it, the dots that end a name are its
// extension left out, and an extension the filter does not take is part of the name.
TEST_F(ReplayChooserTest, TheSaveChooserAddsTheFiltersExtensionAndTheLoadChooserListsTheName) {
  const std::string longest(235, 'a');  // with "user_data\rpl4\" and the extension: 259 bytes
  std::string japanese;                 // 237 bytes as the system stores it, 246 with the extension
  for (int i = 0; i < 79; ++i) japanese += "あ";
  struct Case {
    std::string typed;  // code page 932
    std::string saved;  // in user_data\rpl4
  };
  const Case cases[] = {
      {"mine", "mine.rpl4_914"},
      {"end.", "end.rpl4_914"},
      {"ends..", "ends.rpl4_914"},
      {"whole.rpl4_914.", "whole.rpl4_914"},
      {"Upper.RPL4_914", "Upper.RPL4_914"},
      {"a.b.rpl4_914", "a.b.rpl4_914"},
      {"other.x", "other.x.rpl4_914"},
      {"older.rpl4_900", "older.rpl4_900.rpl4_914"},
      // The dot of the folder is not the name's.
      {"v1.0\\mine", "v1.0\\mine.rpl4_914"},
      // A trail byte that is a '|' or a backslash is part of a character.
      {"ポ", "ポ.rpl4_914"},
      {"表", "表.rpl4_914"},
      {"CONSOLE", "CONSOLE.rpl4_914"},
      {"COM10", "COM10.rpl4_914"},
      {" lead", " lead.rpl4_914"},
      {longest, longest + ".rpl4_914"},
      {japanese, japanese + ".rpl4_914"},
  };
  std::vector<std::string> listed{"..\\", "v1.0\\"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string path;
    ASSERT_EQ(Request(WMU_SAVEREPLAY, {Type(Cp932ToUtf8(c.typed)), Key(VK_RETURN)}, &path), 1);
    EXPECT_EQ(path, "user_data\\rpl4\\" + c.saved);
    EXPECT_EQ(TextsOf(msgbox::TakeRecords()), TextsOf({}));
    if (SplitGamePath(c.saved).size() == 1) listed.push_back(c.saved);
  }
  // Saved as the game saves them, the names are listed.
  for (const Case& c : cases) {
    FILE* f = OpenGameFile("user_data\\rpl4\\" + c.saved, "wb");
    ASSERT_NE(f, nullptr) << c.saved;
    std::fclose(f);
  }
  std::sort(listed.begin() + 2, listed.end());
  EXPECT_EQ(Listed(), listed);
}

// A name that the folder cannot take, or that the game would not find again here or on Windows, is
// refused with a box that quotes it and says why; the chooser stays open with the name selected whole,
// so that typing replaces it.
TEST_F(ReplayChooserTest, TheSaveChooserRefusesANameThatCannotNameAFileAndSaysWhy) {
  std::string japanese;  // 240 bytes as the system stores it, 249 with the extension
  for (int i = 0; i < 80; ++i) japanese += "あ";
  struct Case {
    std::string typed;  // code page 932
    std::vector<std::string> why;  // words of the box's reason
  };
  const Case cases[] = {
      {std::string(236, 'a'), {"too long", "at most 259 characters", "would hold 260"}},
      {japanese, {"too long", "stores it in 249 bytes", "at most 248"}},
      {"a?b", {"cannot hold the character '?'"}},
      {"a?*:|\"<>.rpl4_914", {"cannot hold the character '?'"}},
      // "a:b" is the drive a's path "b".
      {"ab:c", {"cannot hold the character ':'"}},
      {"a*b", {"cannot hold the character '*'"}},
      {"a\"b", {"cannot hold the character '\"'"}},
      {"a<b", {"cannot hold the character '<'"}},
      {"a>b", {"cannot hold the character '>'"}},
      {"a|b.rpl4_914", {"cannot hold the character '|'"}},
      {"CON", {"name devices"}},
      {"con.rpl4_914", {"name devices"}},
      {"Lpt9.txt", {"name devices"}},
      {"aux.", {"name devices"}},
      {"nul .x", {"name devices"}},
      {"com1.a.b", {"name devices"}},
      {"mine ", {"cannot end with a space or a dot"}},
      {"mine .", {"cannot end with a space or a dot"}},
      {"mine. ", {"cannot end with a space or a dot"}},
      {"...", {"cannot end with a space or a dot"}},
      {"   ", {"cannot end with a space or a dot"}},
      {"nowhere\\mine", {"folder does not exist"}},
      {"nowhere\\", {"folder does not exist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dlg::ControlView field{};
    bool open = false;
    std::string path;
    EXPECT_EQ(Request(WMU_SAVEREPLAY,
                      {Type(Cp932ToUtf8(c.typed)), Key(VK_RETURN), Look([&](HWND h) {
                         open = h != nullptr;
                         field = View(h, kChooserName);
                       }),
                       Key(VK_ESCAPE)},
                      &path),
              0);
    EXPECT_EQ(path, "");
    ExpectRefusal(c.typed, c.why);
    EXPECT_TRUE(open);
    EXPECT_EQ(field.text, c.typed);
    EXPECT_EQ(field.selStart, 0);
    EXPECT_EQ(field.selEnd, static_cast<int>(c.typed.size()));
  }
  // A control character, which cannot be typed, in a name that the chooser is given.
  std::string path = "user_data\\rpl4\\a\tb";
  dlg::PushSteps({Key(VK_RETURN), Key(VK_ESCAPE)});
  EXPECT_EQ(RunAppRequestDialog(WMU_SAVEREPLAY, 0, path), 0);
  ExpectRefusal("a\tb", {"\nA file name cannot hold a control character:"});
}

// The load chooser opens a file that is there, whatever its name; for a name that is not there it
// says why no file could have it, where that is so, before it says that the file is not found, and
// for something there that is no file, what it is. A long name is quoted by its beginning and its end.
TEST_F(ReplayChooserTest, TheLoadChooserSaysWhyANameIsNotThere) {
  for (const char* file : {"mine.rpl4_914", "CON.rpl4_914", "ab:c.rpl4_914"}) {
    FILE* f = OpenGameFile(std::string("user_data\\rpl4\\") + file, "wb");
    ASSERT_NE(f, nullptr) << file;
    std::fclose(f);
  }
  const std::string longName(300, 'a');
  struct Case {
    std::string typed;
    std::vector<std::string> why;  // words of the box's reason; none: opened
  };
  const Case cases[] = {
      // Made on this system, and there.
      {"CON.rpl4_914", {}},
      {"ab:c.rpl4_914", {}},
      {longName, {"too long", "at most 259 characters", "would hold 315"}},
      {"mine.rpl4_914 ", {"cannot end with a space or a dot"}},
      {"x?.rpl4_914", {"cannot hold the character '?'"}},
      {"nowhere\\mine.rpl4_914", {"folder does not exist"}},
      {"missing.rpl4_914", {"File not found.\nCheck the file name and try again."}},
      // There, but no file: said as what it is.
      {"pipe.rpl4_914", {"\nThis is a named pipe, not a regular file: only a file can be opened."}},
  };
  ASSERT_EQ(::mkfifo("user_data/rpl4/pipe.rpl4_914", 0644), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string path;
    std::vector<dlg::ScriptStep> steps{Type(c.typed), Key(VK_RETURN)};
    if (!c.why.empty()) steps.push_back(Key(VK_ESCAPE));  // the chooser stayed open
    EXPECT_EQ(Request(WMU_OPENREPLAY, steps, &path), c.why.empty() ? 1 : 0);
    EXPECT_EQ(path, c.why.empty() ? "user_data\\rpl4\\" + c.typed : "");
    if (c.why.empty()) EXPECT_EQ(TextsOf(msgbox::TakeRecords()), TextsOf({}));
    else ExpectRefusal(c.typed, c.why);
  }
}

// Ctrl and A, with either Ctrl key, select the whole name, so that typing replaces it; A alone does not.
TEST_F(ReplayChooserTest, CtrlASelectsTheWholeName) {
  for (const int ctrl : {VK_LCONTROL, VK_RCONTROL}) {
    SCOPED_TRACE(ctrl);
    dlg::ControlView afterA{}, afterCtrlA{};
    std::string path;
    ASSERT_EQ(Request(WMU_SAVEREPLAY,
                      {Type("old"), Key('A'), Look([&](HWND h) { afterA = View(h, kChooserName); }), KeyDown(ctrl),
                       Key('A'), KeyUp(ctrl), Look([&](HWND h) { afterCtrlA = View(h, kChooserName); }), Type("new"),
                       Key(VK_RETURN)},
                      &path),
              1);
    EXPECT_EQ(afterA.text, "old");
    EXPECT_EQ(std::pair(afterA.selStart, afterA.selEnd), std::pair(3, 3));
    EXPECT_EQ(std::pair(afterCtrlA.selStart, afterCtrlA.selEnd), std::pair(0, 3));
    EXPECT_EQ(path, "user_data\\rpl4\\new.rpl4_914");
  }
}

TEST_F(ChooserPathTest, WithSeveralFilesAllowedOneChoiceIsItsWholePath) {
  dlg::PushSteps({Pick("sub\\"), Click(IDOK), Pick("b.stg4_914"), Click(IDOK)});
  char buf[260] = "old";
  std::vector<std::string> files;
  ASSERT_EQ(OpenFileDialog(nullptr, buf, sizeof buf, "data\\stg4\\", "t", kStageFilter, "stg4_*", 1, &files), 1);
  EXPECT_EQ(files, std::vector<std::string>{"data\\stg4\\sub\\b.stg4_914"});
  EXPECT_EQ(std::string(buf), "data\\stg4\\sub\\b.stg4_914");
}

// A pattern's extension matches the whole of a name's extension, by the name's end: a save's
// temporary file beside a replay is not one.
TEST_F(ChooserPathTest, TheFilterMatchesTheWholeExtension) {
  ASSERT_TRUE(MakeGameDirectory("user_data"));
  for (const char* file : {"r.rpl4_914", "R2.RPL4_914", "a.b.rpl4_914", "r.rpl4_914.tmp~", "r.rpl4_9140", "rpl4_914",
                           "r.rpl4_900", "s.stg4_914", "s.stg4_914.tmp~", "s.stg4_914.bak"}) {
    FILE* f = OpenGameFile(std::string("user_data\\") + file, "wb");
    ASSERT_NE(f, nullptr) << file;
    std::fclose(f);
  }
  struct Case {
    const char* filter;  // name, NUL, patterns
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"Replay\0*.rpl4_914\0", {"..\\", "R2.RPL4_914", "a.b.rpl4_914", "r.rpl4_914"}},
      {"Replay\0*.rpl4_*\0", {"..\\", "R2.RPL4_914", "a.b.rpl4_914", "r.rpl4_900", "r.rpl4_914", "r.rpl4_9140"}},
      {"Stage\0*.stg4_*;*.rpl4_*\0",
       {"..\\", "R2.RPL4_914", "a.b.rpl4_914", "r.rpl4_900", "r.rpl4_914", "r.rpl4_9140", "s.stg4_914"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter + std::strlen(c.filter) + 1);
    std::vector<std::string> entries;
    dlg::PushSteps({Look([&](HWND h) { entries = View(h, kChooserList).entries; }), Click(IDCANCEL)});
    char buf[260] = {};
    EXPECT_EQ(OpenFileDialog(nullptr, buf, sizeof buf, "user_data\\", "t", c.filter, "x", 0, nullptr), 0);
    EXPECT_EQ(entries, c.entries);
  }
}

// Whatever is typed, the chooser stays inside the game folder: a path that leads out of it (absolute,
// rooted at a backslash, on a drive, above the game folder, through a link inside it that points
// outside) is refused with a box that says why; the chooser stays open on its folder, listing what it
// listed, with the name selected so that typing replaces it, and gives back only what is chosen then.
TEST_F(ChooserPathTest, ATypedPathThatLeadsOutOfTheGameFolderIsRefusedAndTheChooserStaysOpen) {
  namespace fs = std::filesystem;
  std::ofstream(outside_ + "/s.stg4_914") << "outside";
  std::ofstream(outside_ + "/x.rpl4_914") << "outside";
  fs::create_directory_symlink(outside_, "data/stg4/out");
  fs::create_symlink(outside_ + "/s.stg4_914", "data/stg4/away.stg4_914");
  fs::create_symlink(outside_ + "/x.rpl4_914", "data/stg4/gone.rpl4_914");
  std::string backslashed = outside_;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  const std::string game = GetCurrentGameDirectory();
  ASSERT_FALSE(game.empty());

  struct Case {
    std::string typed;
    const char* why;  // a word of the box's reason
    bool open;        // refused in the open chooser too (else only in the save chooser)
  };
  const Case cases[] = {
      {outside_ + "/", "outside", true},
      {outside_, "outside", true},
      {outside_ + "/s.stg4_914", "outside", true},
      {"/", "outside", true},
      {"\\" + backslashed.substr(1) + "\\", "outside", true},
      {"\\" + backslashed.substr(1) + "\\s.stg4_914", "outside", true},
      // Absolute, from the game folder's own place out of it.
      {game + "/../outside/", "above", true},
      {"C:", "Drives", true},
      {"C:\\x.rpl4_914", "Drives", true},
      {"c:s.stg4_914", "Drives", true},
      {"..\\..\\..\\", "above", true},
      {"..\\..\\..\\outside\\s.stg4_914", "above", true},
      {"sub\\..\\..\\..\\..\\", "above", true},
      {"..", "above", false},  // from the game folder itself, below
      {"out\\", "link", true},
      {"out", "link", true},
      {"out\\s.stg4_914", "link", true},
      {"away.stg4_914", "link", true},
      // The default extension makes the name of a link out.
      {"gone", "link", false},
  };
  const auto listing = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> outsideBefore = listing(outside_);
  for (const Case& c : cases) {
    for (const bool save : {false, true}) {
      if (!save && !c.open) continue;
      // ".." is typed at the game folder itself; the others from the stage folder.
      const char* from = c.typed == ".." ? "" : "data\\stg4\\";
      SCOPED_TRACE(c.typed + (save ? " (save)" : " (open)"));
      bool open = false;
      std::string folder, name;
      std::vector<std::string> before, after;
      dlg::ControlView field{};
      // Return, as a keyboard answers: the focus stays in the name field.
      dlg::PushSteps({Look([&](HWND h) { before = View(h, kChooserList).entries; }), Type(c.typed), Key(VK_RETURN),
                      Look([&](HWND h) {
                        open = h != nullptr;
                        folder = View(h, kChooserFolder).text;
                        after = View(h, kChooserList).entries;
                        field = View(h, kChooserName);
                      }),
                      Type(save ? "mine" : "a.stg4_914"), Key(VK_RETURN)});
      char buf[260] = {};
      const int chosen = save ? SaveFileDialog(nullptr, buf, from, "t", "Replay\0*.rpl4_914\0", "rpl4_914", 0)
                              : OpenFileDialog(nullptr, buf, sizeof buf, from, "t", kStageFilter, "stg4_*", 0, nullptr);
      const std::vector<MessageBoxRecord> boxes = msgbox::TakeRecords();
      ASSERT_EQ(boxes.size(), 1u) << TextsOf(boxes);
      EXPECT_EQ(boxes[0].text.rfind("\"" + c.typed + "\"\n", 0), 0u) << boxes[0].text;
      EXPECT_NE(boxes[0].text.find(c.why), std::string::npos) << boxes[0].text;
      EXPECT_TRUE(open);
      EXPECT_EQ(folder, *from ? from : ".");
      EXPECT_EQ(after, before);
      EXPECT_EQ(field.text, c.typed);
      EXPECT_EQ(field.selStart, 0);
      EXPECT_EQ(field.selEnd, static_cast<int>(c.typed.size()));
      // What is typed next is chosen, inside the folder shown.
      ASSERT_EQ(chosen, 1);
      EXPECT_EQ(std::string(buf), std::string(from) + (save ? "mine.rpl4_914" : "a.stg4_914"));
      EXPECT_EQ(listing(outside_), outsideBefore);
    }
  }
}

// The request's own check: a path given back that leads out of the game folder (a whole answer, as
// tests and scripts give one) is no choice; one inside it, given relative or absolute, is taken.
TEST_F(ChooserPathTest, ARequestTakesNoPathThatLeadsOutOfTheGameFolder) {
  std::ofstream(outside_ + "/s.stg4_914") << "outside";
  std::filesystem::create_directory_symlink(outside_, "data/stg4/out");
  std::filesystem::create_symlink(outside_ + "/s.stg4_914", "data/stg4/away.stg4_914");
  const std::string game = GetCurrentGameDirectory();
  ASSERT_FALSE(game.empty());
  struct Case {
    std::string answer;
    bool taken;
  };
  const Case cases[] = {
      {outside_ + "/s.stg4_914", false},
      {"..\\outside\\s.stg4_914", false},
      {"C:\\s.stg4_914", false},
      {"data\\stg4\\out\\s.stg4_914", false},
      {"data\\stg4\\away.stg4_914", false},
      {game + "/../outside/s.stg4_914", false},
      {"data\\stg4\\a.stg4_914", true},
      {game + "/data/stg4/a.stg4_914", true},
  };
  for (const UINT request : {WMU_OPENSTAGE, WMU_OPENREPLAY, WMU_SAVEREPLAY}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.answer + " for request " + std::to_string(request));
      dlg::PushWholeAnswer(IDD_FILESELECT, 1, c.answer);
      std::string path = "old";
      EXPECT_EQ(RunAppRequestDialog(request, 0, path), c.taken ? 1 : 0);
      EXPECT_EQ(path, c.taken ? c.answer : "");
    }
  }
}

}  // namespace
