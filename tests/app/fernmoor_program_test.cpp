// The game program as a player starts it: the real binary, headless, in
// temporary game folders, its boxes and dialog clicks answered by an answer
// file. The game itself is a start script that waits for as long as the game
// should run and then ends, as a story that ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_settings.h"
#include "shell/little_endian.h"
#include "shell/system_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A 1 x 1 24-bit BMP: the game's "system.qzg", decoded by its first bytes.
const std::string kOnePixelBmp("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0"
                               "\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                               58);

// Record lines: caption TAB text TAB buttons TAB answer.
constexpr char kDoubleStart[] = "２重起動 Error\t同一アプリケーションが既に起動されています\tOK\tOK";
// The start-up box of a failed write, ending in the system's text of the cause.
std::string WriteRights(const std::string& cause) {
  return "SystemFile Write Error\tフォルダが存在しないか権限が足りない為書き込み出来ませんでした。\\n"
         "書き込み権限を持ったユーザーにて実行してください。\\n\\n" +
         cause + "\tOK\tOK";
}
constexpr char kDisplayError[] = "Display Error\t16bit色以上に設定出来ませんでしたので起動を中止します\tOK\tOK";
constexpr char kExitWriteRetry[] = "ファイルアクセス Error\tファイル\"System.dat\"に書き込み出来ません\tRetry Cancel\tRetry";
constexpr char kExitWriteCancel[] =
    "ファイルアクセス Error\tファイル\"System.dat\"に書き込み出来ません\tRetry Cancel\tCancel";

// The box asking whether to create the save folder of "default.ini".
std::string CreateFolderQuestion(const std::string& folder) {
  return "確認\t" + folder + "\\\\が存在しません。フォルダを作成しますか？\tOK Cancel\tCancel";
}
// The store's own box after its attempts at a file in a folder that is not there.
std::string StoreAccessError(const std::string& folder, const std::string& file) {
  return "File Access Error\tfilename:" + folder + "\\\\" + file +
         "\\nerrorcode:2\\n\\nerrorcomment:No such file or directory\\n\tRetry Cancel\tCancel";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Program {
 public:
  Program(const std::string& folder, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env) {
    pid_ = fork();
    if (pid_ == 0) {
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      setenv("SDL_AUDIODRIVER", "dummy", 0);
      if (chdir(folder.c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(FERNMOOR_BINARY)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(FERNMOOR_BINARY, argv.data());
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The exit status once the program has ended by itself; nullopt while it runs.
  std::optional<int> Poll() {
    if (!status_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return status_;
  }
  // The exit status, -1 when it had to be killed after the time limit.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Poll()) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        status_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return *status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The bytes "Already.dat" holds for one record, as the store writes them.
std::string AlreadyFileBytes(const std::string& name, const std::string& data) {
  std::vector<uint8_t> out = {'Q', 'Z', 'A', 'L', 'R', 'E', 'A', 'D', 'Y', '0', '1', 0};
  LeU32Append(out, 1);
  LeU32Append(out, static_cast<uint32_t>(20 + name.size() + 2 + data.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), {0, 0});
  out.insert(out.end(), data.begin(), data.end());
  LeU32Append(out, 20);
  LeU32Append(out, static_cast<uint32_t>(name.size() + 2));
  LeU32Append(out, static_cast<uint32_t>(data.size()));
  LeU32Append(out, static_cast<uint32_t>(20 + name.size() + 2));
  return std::string(out.begin(), out.end());
}

// A machine with game folders below one root, its own temporary folder (where
// the single-instance locks lie) and one answer file and record per run.
class FernmoorProgramTest : public testing::Test {
 protected:
  FernmoorProgramTest() : root_(false) { root_.MakeDir("tmp"); }

  std::string Path(const std::string& name) const { return root_.path() + "/" + name; }

  // The game's story ends after gameEndMs; < 0: it runs until the program is
  // ended otherwise.
  std::unique_ptr<Program> Start(const std::string& folder, const std::string& run, const std::string& answers,
                                 int gameEndMs, const std::vector<std::string>& args = {},
                                 const std::string& inputScript = "") {
    root_.MakeDir(folder);
    root_.WriteFile(folder + "/start.qzs", gameEndMs >= 0 ? "Wait(" + std::to_string(gameEndMs) + ")\n"
                                                          : "LOOP Wait(1000) ScriptJump(LOOP)\n");
    root_.WriteFile(folder + "/system.qzg", kOnePixelBmp);
    root_.WriteFile(run + ".answers", answers);
    std::remove(Path(run + ".record").c_str());
    std::map<std::string, std::string> env = {{"TMPDIR", Path("tmp")},
                                              {"FERNMOOR_UI_ANSWERS", Path(run + ".answers")},
                                              {"FERNMOOR_UI_RECORD", Path(run + ".record")}};
    if (!inputScript.empty()) {
      root_.WriteFile(run + ".input", inputScript);
      env["FERNMOOR_INPUT_SCRIPT"] = Path(run + ".input");
    }
    return std::make_unique<Program>(Path(folder), args, env);
  }

  std::vector<std::string> Record(const std::string& run) const {
    return root_.Exists(run + ".record") ? Lines(root_.ReadFile(run + ".record")) : std::vector<std::string>{};
  }

  // Waits until the file exists (the program has come that far).
  bool WaitForFile(const std::string& name, Program& program) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!root_.Exists(name)) {
      if (program.Poll() || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  TempDir root_;
};

// A first copy runs in its folder (it has written "System.dat", so it holds
// the lock); a second one starts in another folder or the same one.
TEST_F(FernmoorProgramTest, OneCopyPerWorkingDirectory) {
  const std::string tail = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    bool collide;
  };
  const Case cases[] = {
      {"the same folder", "game", "game", true},
      {"another folder", "game", "other", false},
      {"long folders sharing their last characters", "one/" + tail, "two/" + tail, true},
      {"long folders that differ at the end", "one/" + tail, "one/" + tail + "g", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.first.size() > 100) {
      ASSERT_GT(Path(c.first).size(), 260u) << "the lock's name is cut";
    }
    fs::remove_all(Path("one"));
    fs::remove_all(Path("two"));
    fs::remove(Path("game/System.dat"));
    fs::remove(Path("other/System.dat"));

    std::unique_ptr<Program> first = Start(c.first, "first", "", 4000);
    ASSERT_TRUE(WaitForFile(c.first + "/System.dat", *first));
    fs::remove(Path(c.second + "/System.dat"));
    // In the same folder the second copy's start script is the first one's,
    // which may not be loaded yet: it must stay the long one.
    std::unique_ptr<Program> second = Start(c.second, "second", "", c.second == c.first ? 4000 : 100);
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_FALSE(first->Poll()) << "the first copy runs on";
    // A copy that runs writes "System.dat" before its game starts; one
    // that stops at the guard writes nothing.
    EXPECT_EQ(root_.Exists(c.second + "/System.dat"), !c.collide);
    EXPECT_EQ(Record("second"), c.collide ? std::vector<std::string>{kDoubleStart} : std::vector<std::string>{});
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(Record("first"), std::vector<std::string>{});
  }
}

// Start-ups that end early: one box, exit 0, no game.
TEST_F(FernmoorProgramTest, EarlyEndsShowTheirBox) {
  struct Case {
    const char* name;
    std::string ini;
    bool saveFolderIsAFile;
    std::string answers;
    std::vector<std::string> record;
    rlim_t fileSizeLimit = 0;  // 0: none
  };
  const Case cases[] = {
      {"no display mode as large as the window", "WindowSize = 10000, 10000\n", false, "", {kDisplayError}},
      // Run as root, so a folder without write rights cannot stand for the
      // failure: the save folder's name is taken by a file.
      {"save folder that cannot be written",
       "SaveDataDirectory=save\n",
       true,
       "確認\t\tCancel\nFile Access Error\t\tCancel\n",
       {CreateFolderQuestion("save"), StoreAccessError("save", "System.dat"),
        WriteRights("No such file or directory")}},
      // A full disk is told as such, not as missing rights.
      {"disk too full for System.dat",
       "",
       false,
       "File Access Error\t\tCancel\n",
       {"File Access Error\tfilename:System.dat\\nerrorcode:1b\\n\\nerrorcomment:File too large\\n\tRetry Cancel\tCancel",
        WriteRights("File too large")},
       16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("game"));
    root_.WriteFile("game/default.ini", c.ini);
    if (c.saveFolderIsAFile) root_.WriteFile("game/save", "not a folder");
    std::unique_ptr<Program> program;
    {
      std::optional<FileSizeLimit> limit;
      if (c.fileSizeLimit) {
        limit.emplace(c.fileSizeLimit);  // the program inherits it
        // With the signal's default action, as a shell leaves it: the program
        // itself must keep the limit from ending it.
        std::signal(SIGXFSZ, SIG_DFL);
      }
      program = Start("game", "run", c.answers, 0);
      if (c.fileSizeLimit) std::signal(SIGXFSZ, SIG_IGN);
    }
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_EQ(Record("run"), c.record);
  }
}

// The screenshot of the game window is written however the game ends.
TEST_F(FernmoorProgramTest, ScreenshotIsWrittenHoweverTheGameEnds) {
  struct Case {
    const char* name;
    int gameEndMs;
    std::string input;
  } cases[] = {
      {"the story ends", 200, ""},
      {"the player closes the window during a wait", -1, "800 close\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("game"));
    root_.MakeDir("game");
    const std::string shot = Path("shot.bmp");
    fs::remove(shot);
    root_.WriteFile("game/default.ini", "");
    setenv("FERNMOOR_SCREENSHOT", shot.c_str(), 1);  // the program inherits it
    std::unique_ptr<Program> program = Start("game", "run", "確認\t\tOK\n", c.gameEndMs, {}, c.input);
    unsetenv("FERNMOOR_SCREENSHOT");
    EXPECT_EQ(program->Wait(), 0);
    ASSERT_TRUE(root_.Exists("shot.bmp"));
    const std::string bmp = root_.ReadFile("shot.bmp");
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
  }
}

// With no display to open (none named, or one that cannot be reached) the
// program says so and exits with 1 instead of aborting inside the toolkit.
TEST_F(FernmoorProgramTest, NoDisplayEndsWithExitCodeOne) {
  root_.MakeDir("game");
  for (const char* display : {"", ":97"}) {
    SCOPED_TRACE(display);
    Program program(Path("game"), {},
                    {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"TMPDIR", Path("tmp")}});
    EXPECT_EQ(program.Wait(), 1);
  }
  EXPECT_FALSE(root_.Exists("game/System.dat"));
}

// Archives that are FIFOs or links to devices are passed over at once: the
// game plays from its loose files and ends by itself.
TEST_F(FernmoorProgramTest, DataFilesThatAreNotRegularFilesDoNotHangStartUp) {
  root_.MakeDir("game");
  ASSERT_EQ(mkfifo(Path("game/FM01.dat").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Path("game/FM02.dat"));
  std::unique_ptr<Program> program = Start("game", "run", "", 100);
  EXPECT_EQ(program->Wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(Record("run"), std::vector<std::string>{});
  EXPECT_TRUE(root_.Exists("game/System.dat"));
}

TEST_F(FernmoorProgramTest, FileWriteFalseContinueSilencesTheStores) {
  root_.WriteFile("game/default.ini", "SaveDataDirectory=save\nFileWriteFalseContinue=1\n");
  root_.WriteFile("game/save", "not a folder");
  std::unique_ptr<Program> program = Start("game", "run", "確認\t\tCancel\n", 300);
  EXPECT_EQ(program->Wait(), 0);
  // Only the question of "default.ini" itself: none at start or exit.
  EXPECT_EQ(Record("run"), std::vector<std::string>{CreateFolderQuestion("save")});
  EXPECT_EQ(root_.ReadFile("game/save"), "not a folder");
}

// A run that ends, by the end of the story or by the player closing the game
// window: both stores are written at the end (they were deleted while the
// game ran), the select-point save and the snapshot are deleted, other saves
// stay.
TEST_F(FernmoorProgramTest, NormalEndWritesTheStoresAndDeletesTheSelectPointAndSnapshotSaves) {
  struct Case {
    const char* name;
    int gameEndMs;
    std::string input;
    std::vector<std::string> record;
  };
  const Case cases[] = {
      {"the story ends", 1500, "", {}},
      {"the player closes the window", -1, "1000 close\n", {"確認\t終了します。よろしいですか？\tOK Cancel\tOK"}},
  };
  const std::string already = AlreadyFileBytes("start.qzs", std::string("\x01\x00\x01", 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("game"));
    root_.WriteFile("game/default.ini", "SaveDataDirectory=save\n");
    root_.WriteFile("game/save/Already.dat", already);
    for (const char* name : {"savedata.000", "savedata.---", "savedata.001"})
      root_.WriteFile(std::string("game/save/") + name, name);

    std::unique_ptr<Program> program = Start("game", "run", "確認\t\tOK\n", c.gameEndMs, {}, c.input);
    ASSERT_TRUE(WaitForFile("game/save/System.dat", *program));
    fs::remove(Path("game/save/System.dat"));
    fs::remove(Path("game/save/Already.dat"));
    EXPECT_EQ(program->Wait(), 0);

    EXPECT_TRUE(root_.Exists("game/save/System.dat"));
    // The record read at start-up is written back first; the start script's
    // own record follows it.
    const std::string written = root_.ReadFile("game/save/Already.dat");
    ASSERT_GT(written.size(), 34u);
    EXPECT_EQ(written.substr(0, 12), already.substr(0, 12));
    EXPECT_EQ(written.substr(20, 14), already.substr(20, 14));
    EXPECT_FALSE(root_.Exists("game/save/savedata.000"));
    EXPECT_FALSE(root_.Exists("game/save/savedata.---"));
    EXPECT_EQ(root_.ReadFile("game/save/savedata.001"), "savedata.001");
    EXPECT_EQ(Record("run"), c.record);
  }
}

// The save folder goes away while the game runs: the application window's
// write gives up after its box, then the last write asks Retry or Cancel.
TEST_F(FernmoorProgramTest, SystemFileWriteFailingAtTheEndAsksRetryOrCancel) {
  root_.WriteFile("game/default.ini", "SaveDataDirectory=save\n");
  root_.MakeDir("game/save");
  std::unique_ptr<Program> program =
      Start("game", "run", "File Access Error\t\tCancel\nファイルアクセス Error\t\tRetry, Cancel\n", 1000);
  ASSERT_TRUE(WaitForFile("game/save/System.dat", *program));
  fs::rename(Path("game/save"), Path("game/save.gone"));
  root_.WriteFile("game/save", "not a folder");
  EXPECT_EQ(program->Wait(), 0);

  // The game's start script has its already-read record, so both writes of
  // "Already.dat" meet the missing folder too.
  const std::string storeBox = StoreAccessError("save", "System.dat");
  const std::string alreadyBox = StoreAccessError("save", "Already.dat");
  EXPECT_EQ(Record("run"),
            (std::vector<std::string>{storeBox, alreadyBox, storeBox, kExitWriteRetry, storeBox, kExitWriteCancel,
                                      alreadyBox}));
}

// The four values of "SYSTEM CONFIG" as "System.dat" keeps them.
struct ConfigValues {
  uint32_t drawingMode;
  uint8_t keepResolution, verticalSync, fullScreen;
  bool operator==(const ConfigValues&) const = default;
};

// Writes or reads "System.dat" of a folder through the store itself.
class SystemFileInFolder {
 public:
  explicit SystemFileInFolder(const std::string& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
    AppSettingsInit(*settings_, 0);
  }
  ~SystemFileInFolder() { fs::current_path(previous_); }

  bool Write(const ConfigValues& v) {
    gSystemFileReadFlag = 1;
    settings_->gConfigDrawingMode = v.drawingMode;
    settings_->gKeepResolution = v.keepResolution;
    settings_->gVerticalSync = v.verticalSync;
    settings_->gFullScreen = v.fullScreen;
    return SystemFileWrite(*settings_);
  }
  std::optional<ConfigValues> Read() {
    if (!SystemFileRead(*settings_)) return std::nullopt;
    return ConfigValues{settings_->gConfigDrawingMode, settings_->gKeepResolution, settings_->gVerticalSync,
                        settings_->gFullScreen.load()};
  }

 private:
  fs::path previous_;
  std::unique_ptr<AppSettings> settings_ = std::make_unique<AppSettings>();
};

TEST_F(FernmoorProgramTest, SystemConfigDialog) {
  constexpr ConfigValues kStored{1, 1, 1, 1};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string clicks;
    ConfigValues result;
  };
  const Case cases[] = {
      {"second word in capitals, Cancel", {"-window", "-SYSTEMCONFIG"}, "!click\tSYSTEM CONFIG\t2, 50\n", kStored},
      {"second word in capitals, defaults and OK",
       {"-window", "-SYSTEMCONFIG"},
       "!click\tSYSTEM CONFIG\t1015, 50\n!click\tSYSTEM CONFIG\t1, 50\n",
       {0, 0, 0, 1}},
      {"first word, ordinary mode and full screen off, OK",
       {"-SystemConfig", "-SYSTEMCONFIG"},
       "!click\tSYSTEM CONFIG\t1011, 50\n!click\tSYSTEM CONFIG\t1016, 50\n!click\tSYSTEM CONFIG\t1, 50\n",
       {0, 1, 1, 0}},
      {"no such word: no dialog", {"systemconfig", "-systemconfig2"}, "!click\tSYSTEM CONFIG\t1015, 50\n", kStored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("game"));
    root_.MakeDir("game");
    ASSERT_TRUE(SystemFileInFolder(Path("game")).Write(kStored));
    std::unique_ptr<Program> program = Start("game", "run", c.clicks, 100, c.args);
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_EQ(SystemFileInFolder(Path("game")).Read(), c.result);
    EXPECT_EQ(Record("run"), std::vector<std::string>{});
  }
}

}  // namespace
