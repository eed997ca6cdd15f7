/*
 * Runs the script compiler's command line tool as a separate process and checks its exit status,
 * messages and files. The image it writes is read back and compared with what the compiler gives
 * when called directly in the test, so the tool is held to the library's result. Other tests cover
 * which files a failed or refused run may remove or must leave alone. Runs and checks share the
 * working directory that a TempDir makes, so it has to be created first.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/compiler.h"
#include "script/script_image.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(std::FILE* file) {
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// Runs qzsc in the working directory (after the shell commands in before)
// and collects its output.
Result Qzsc(const std::string& args, const std::string& before = "") {
  // args is not quoted, so the shell splits it into words and file names in it must be free of
  // spaces and shell characters. What before holds runs in the same shell, so a limit set there
  // applies to the tool as well.
  const std::string command = before + std::string("'") + QZSC_PATH + "' " + args + " 2>qzsc.err";
  Result result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  result.out = ReadAll(pipe);
  const int status = pclose(pipe);
  // Only a normal exit gives a status of 0 or more; a crash shows as -1 and fails a check for 1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (std::FILE* err = std::fopen("qzsc.err", "rb")) {
    result.err = ReadAll(err);
    std::fclose(err);
  }
  fs::remove("qzsc.err");
  return result;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Holds a label with a jump to it, a call within an expression and a string, so that code, tokens
// and pool all have something to compare.
constexpr char kScript[] = "Flag[1] = 2 + 3 * Random(6) LOOP if(Flag[1] < 9) { ScriptJump(LOOP) } StrOut(\"abc\")";

TEST(Qzsc, CompileWritesTheCompilersProgram) {
  TempDir dir;
  dir.WriteFile("start.txt", kScript);
  std::string text = kScript;
  ScriptProgram expected;
  // The result of the direct call is the measure for both rounds below.
  ASSERT_TRUE(ScriptCompile(text.data(), text.size(), expected));

  for (bool scramble : {false, true}) {
    SCOPED_TRACE(scramble);
    Result run = Qzsc(std::string("compile start.txt start.qzs") + (scramble ? " --scramble" : ""));
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> file = Bytes(dir.ReadFile("start.qzs"));
    // Ends the test on a short file, before bytes 6 and 8 are read from the vector.
    ASSERT_GE(file.size(), 48u);
    EXPECT_EQ(file[6], scramble ? 1 : 0);
    EXPECT_EQ(file[8], 48);
    ScriptImage image;
    ASSERT_TRUE(ScriptImageRead(file.data(), file.size(), image));
    EXPECT_EQ(image.code, expected.code);
    // Holds in both rounds, so the reader must undo the scrambling; the stored bytes are compared
    // separately below.
    EXPECT_EQ(image.pool, expected.pool);
    EXPECT_EQ(image.tokens.size(), expected.tokens.size());
    EXPECT_EQ(image.header.slotCount, expected.tempCount);
    // The stored pool is scrambled only when asked.
    const std::vector<uint8_t> stored(file.begin() + image.header.poolOffset, file.end());
    // The pool runs from its offset to the end of the file. Its raw bytes must equal the
    // compiler's in the plain round and differ in the scrambled one.
    EXPECT_EQ(stored == expected.pool, !scramble);
  }
}

TEST(Qzsc, FailedCompileLeavesNoImageAndWarningsDoNotFail) {
  TempDir dir;
  dir.WriteFile("good.txt", kScript);
  // Puts a real image in place first; that it is gone after the failed compile shows that no
  // outdated image stays behind.
  ASSERT_EQ(Qzsc("compile good.txt old.qzs").status, 0);
  dir.WriteFile("broken.txt", "StrOut(\"open\n)");
  Result failed = Qzsc("compile broken.txt old.qzs");
  EXPECT_EQ(failed.status, 1);
  EXPECT_FALSE(dir.Exists("old.qzs"));
  EXPECT_NE(failed.err.find("[Quez Compiler Error]"), std::string::npos) << failed.err;
  // A file that is no image of ours is not removed.
  dir.WriteFile("notes.txt", "mine");
  EXPECT_EQ(Qzsc("compile broken.txt notes.txt").status, 1);
  EXPECT_EQ(dir.ReadFile("notes.txt"), "mine");

  // A jump to a label that does not exist is only warned about: the label is named, the status is
  // 0 and the image is written.
  dir.WriteFile("warn.txt", "ScriptJump(NOWHERE) Flag[1] = 1");
  Result warned = Qzsc("compile warn.txt warn.qzs");
  EXPECT_EQ(warned.status, 0);
  EXPECT_TRUE(dir.Exists("warn.qzs"));
  EXPECT_NE(warned.err.find("NOWHERE"), std::string::npos) << warned.err;

  EXPECT_EQ(Qzsc("compile missing.txt out.qzs").status, 1);
  EXPECT_FALSE(dir.Exists("out.qzs"));
  // The same script compiled with status 0 above, so the failure can only come from the unknown
  // option.
  EXPECT_NE(Qzsc("compile warn.txt out.qzs --other").status, 0);
}

// Inputs and outputs that are refused with a message, leaving every file as it was.
TEST(Qzsc, RefusesInputsAndOutputsItMustNotUse) {
  TempDir dir;
  // A script under an image's name that would not compile either; the expected message shows that
  // the refusal comes before compiling.
  dir.WriteFile("a.qzs", "StrOut(\"open\n)");
  dir.WriteFile("ok.txt", kScript);
  dir.MakeDir("empty");
  dir.MakeDir("folder");
  fs::create_symlink("a.qzs", dir.path() + "/link.qzs");
  {
    std::ofstream big(dir.path() + "/big.txt", std::ios::binary);
    // Seeking past the end and writing one byte gives a file of 67108866 bytes, two more than 64
    // MiB, without writing out the rest.
    big.seekp((64 << 20) + 1);
    big.put('x');
  }
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"compile a.qzs a.qzs", "a.qzs is the script itself"},
      {"compile a.qzs link.qzs", "link.qzs is the script itself"},
      {"compile ok.txt empty", "empty is a folder"},
      {"compile folder out.qzs", "folder is a folder"},
      {"compile /dev/zero out.qzs", "/dev/zero is not a regular file"},
      {"compile ok.txt /dev/null", "/dev/null is not a regular file"},
      {"compile big.txt out.qzs", "big.txt is larger than 64 MiB"},
      {"dump folder", "folder is a folder"},
      {"dump /dev/zero", "/dev/zero is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result run = Qzsc(c.args);
    EXPECT_EQ(run.status, 1);
    // The prefix and the line end are part of the search, so the message has to match as a whole
    // and not just contain the words.
    EXPECT_NE(run.err.find("qzsc: " + c.message + "\n"), std::string::npos) << run.err;
  }
  EXPECT_EQ(dir.ReadFile("a.qzs"), "StrOut(\"open\n)");
  EXPECT_TRUE(fs::is_directory(dir.path() + "/empty"));
  // The link must still be a link, not replaced by a written file.
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/link.qzs"));
  EXPECT_FALSE(dir.Exists("out.qzs"));
}

// Deep nesting, long names and a file-size limit end in a message, not a crash.
TEST(Qzsc, DeepNestingLongNamesAndASizeLimit) {
  TempDir dir;
  // Brackets are balanced, so depth is the only thing wrong with the script.
  dir.WriteFile("deep.txt", "Flag[0] = " + std::string(30000, '(') + "1" + std::string(30000, ')'));
  Result deep = Qzsc("compile deep.txt deep.qzs");
  EXPECT_EQ(deep.status, 1);
  EXPECT_NE(deep.err.find("Nesting Too Deep Error"), std::string::npos);
  EXPECT_FALSE(dir.Exists("deep.qzs"));

  dir.WriteFile("ok.txt", kScript);
  // 255 bytes is the usual limit for one file name, so a temporary named by adding to it could not
  // be created.
  const std::string longName(255, 'i');
  EXPECT_EQ(Qzsc("compile ok.txt " + longName).status, 0);
  EXPECT_TRUE(dir.Exists(longName));

  // Under a limit smaller than the image the write fails; the old image stays.
  dir.WriteFile("big.txt", "StrOut(\"" + std::string(20000, 'x') + "\")");
  const std::string old = dir.ReadFile(longName);
  // The shell counts the limit in blocks of 512 or 1024 bytes, so 8 is at most 8192 bytes, less
  // than the 20000 characters of the string.
  Result limited = Qzsc("compile big.txt " + longName, "ulimit -f 8; ");
  EXPECT_EQ(limited.status, 1);
  EXPECT_NE(limited.err.find("cannot write"), std::string::npos) << limited.err;
  EXPECT_EQ(dir.ReadFile(longName), old);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // A failed write must take its temporary file away too.
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

TEST(Qzsc, DumpShowsCodeTokensPoolAndSlots) {
  TempDir dir;
  dir.WriteFile("start.txt", kScript);
  ASSERT_EQ(Qzsc("compile start.txt start.qzs --scramble").status, 0);
  Result dump = Qzsc("dump start.qzs");
  EXPECT_EQ(dump.status, 0) << dump.err;
  // The image was compiled scrambled, so finding "abc" and "LOOP" in clear shows that dump prints
  // the restored pool.
  for (const char* part : {"pool scrambled 1", "Random(1):", "ScriptJump(1):", "\"LOOP\" target", "\"abc\"",
                           "tokens:", "pool:", "slots:"}) {
    EXPECT_NE(dump.out.find(part), std::string::npos) << part << "\n" << dump.out;
  }
  // The length of 9 keeps the zero bytes. The last byte, 0x30, is the 48 that a complete image has
  // at position 8, but the file ends right there.
  dir.WriteFile("bad.qzs", std::string("QZS\0\0\0\0\0\x30", 9));
  Result bad = Qzsc("dump bad.qzs");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("truncated"), std::string::npos);
}

}  // namespace
