/*
 * Drives the script loader with compiled images, plain texts, missing files and texts rewritten by
 * a converter plug-in. TestImage lays out an image by hand and SmallImage fills it with one
 * assignment, so that a test can change a single field before WriteImage stores the bytes in the
 * working directory. Load pushes a frame and leaves it there to be inspected, while Run also
 * executes the frames. Results are read from the frame, the engine's flags and the recorded
 * message boxes; these last for the whole test, so a loop over several files has to reset what it
 * checks. A converter must be installed before the script it should act on is loaded.
 */
#include "script/script_load.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "program_builder.h"
#include "script/script_image.h"
#include "script_files_fixture.h"
#include "shell/file_utils.h"

namespace {

// Writes image files field by field, independently of the engine's writer,
// so that every header field and block position can be set as a test needs.
struct TestImage {
  std::string magic = "QZS";
  uint16_t scrambled = 0;
  // Also decides where the blocks start, because Bytes puts the code array directly behind the
  // header. At 40 the slot count, which sits at offset 40, is cut off.
  uint32_t headerSize = 48;
  uint32_t slotCount = 0;
  std::vector<uint32_t> code;
  std::vector<ScriptToken> tokens;
  std::vector<uint8_t> pool;
  // Overrides of the computed header fields.
  std::optional<uint32_t> codeOffset, codeCount, tokenOffset, tokenCount, poolOffset, poolSize;
  // Applied to the finished bytes, so the header still describes the whole file.
  std::optional<size_t> truncateTo;

  static void Put32(std::string& out, size_t at, uint32_t v) {
    // Low byte first, whatever the host's byte order: 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  static void Append32(std::string& out, uint32_t v) {
    out.resize(out.size() + 4);
    Put32(out, out.size() - 4, v);
  }

  std::string Bytes() const {
    // The header size field itself lies at offsets 8 to 11, so at least 12 bytes are kept even if
    // a test asks for a smaller header.
    const size_t blocksAt = std::max<size_t>(headerSize, 12);
    std::string header(48, '\0');
    header.replace(0, magic.size(), magic);
    header[6] = static_cast<char>(scrambled & 0xFF);
    header[7] = static_cast<char>(scrambled >> 8);
    // The real positions come from the real block sizes; an override changes the header field and
    // leaves the layout alone. With a 48-byte header, 4 code entries and 3 tokens, the code is at
    // 48, the tokens at 64 and the pool at 112.
    const uint32_t co = static_cast<uint32_t>(blocksAt);
    const uint32_t to = co + static_cast<uint32_t>(code.size() * 4);
    const uint32_t po = to + static_cast<uint32_t>(tokens.size() * 16);
    Put32(header, 8, headerSize);
    Put32(header, 16, codeOffset.value_or(co));
    Put32(header, 20, codeCount.value_or(static_cast<uint32_t>(code.size())));
    Put32(header, 24, tokenOffset.value_or(to));
    Put32(header, 28, tokenCount.value_or(static_cast<uint32_t>(tokens.size())));
    Put32(header, 32, poolOffset.value_or(po));
    Put32(header, 36, poolSize.value_or(static_cast<uint32_t>(pool.size())));
    Put32(header, 40, slotCount);
    // A header under 48 bytes loses its last fields here, and a larger one is filled up with zeros
    // by the resize.
    std::string file = header.substr(0, std::min<size_t>(blocksAt, 48));
    file.resize(blocksAt, '\0');
    for (uint32_t entry : code) Append32(file, entry);
    for (const ScriptToken& t : tokens) {
      Append32(file, t.kind);
      Append32(file, t.a);
      Append32(file, t.b);
      Append32(file, t.c);
    }
    // Only flag 1 changes the stored bytes. With flag 2 the header carries the 2 but the pool is
    // written plain, so a loader that unscrambled on every nonzero flag would return wrong bytes.
    for (uint8_t byte : pool) file.push_back(static_cast<char>(scrambled == 1 ? byte ^ kScriptImagePoolKey : byte));
    if (truncateTo) file.resize(*truncateTo);
    return file;
  }
};

// Flag[3] = 7 followed by a command: the program most image tests load.
TestImage SmallImage() {
  // The damage cases below rely on the code this gives: entry 0 is a token number, entry 2 the
  // argument count of the command and the last entry the token of the argument 7.
  ProgramBuilder b;
  uint32_t target = b.FlagAt("Flag", 3);
  b.Bare(target).Call("=", {b.Int(7)});
  ScriptFrame frame;
  b.LoadInto(frame);
  TestImage image;
  image.code = frame.code;
  image.tokens = frame.tokens;
  image.pool = frame.pool;
  return image;
}

// Adds direct access to a freshly loaded frame; the inherited TearDown removes the frames a test
// leaves behind.
class ScriptLoadTest : public ScriptFilesTest {
 protected:
  // Loads the file into a new frame; the frame stays on the stack.
  ScriptFrame& Load(const std::string& name) {
    ScriptLoad(engine(), name);
    // The reference is good only until the frame is run to its end or removed.
    return *engine().topFrame;
  }
  void WriteImage(const std::string& name, const TestImage& image) { Write(name, image.Bytes()); }
};

// The extra temporary token names slot 1, so two slots are the fewest that make the image valid.
// No code entry refers to it, and the program still just sets Flag[3].
TEST_F(ScriptLoadTest, ImageIsCopiedWithCommandCacheClearedAndReadBytesBound) {
  TestImage image = SmallImage();
  image.slotCount = 2;
  image.tokens.push_back({kTokenTemporary, 0, 1, 0});
  for (ScriptToken& token : image.tokens) {
    // A stale value planted in the command tokens: the loader must bring it back as 0, while the
    // same field of the other tokens has to survive.
    if (token.kind == kTokenCommand) token.c = 77;
  }
  WriteImage("small.qzs", image);

  ScriptFrame& frame = Load("small.qzs");
  EXPECT_EQ(frame.name, "small.qzs");
  EXPECT_EQ(frame.code, image.code);
  EXPECT_EQ(frame.pool, image.pool);
  ASSERT_EQ(frame.tokens.size(), image.tokens.size());
  for (size_t i = 0; i < frame.tokens.size(); ++i) {
    const ScriptToken& loaded = frame.tokens[i];
    EXPECT_EQ(loaded.kind, image.tokens[i].kind);
    EXPECT_EQ(loaded.b, image.tokens[i].b);
    EXPECT_EQ(loaded.c, image.tokens[i].kind == kTokenCommand ? 0u : image.tokens[i].c) << "token " << i;
  }
  EXPECT_EQ(frame.slots.size(), 2u);
  uint8_t* record = nullptr;
  // Looking up the same name in other case, with the code count as size, must find the array the
  // loader has already bound to the frame; a different key would give a new array and another
  // pointer.
  AlreadyRecordGet(*gAlreadyStore, "SMALL.QZS", static_cast<uint32_t>(image.code.size()), record);
  EXPECT_EQ(frame.alreadyRead, record);

  EXPECT_TRUE(ScriptRun(engine()));
  EXPECT_EQ(Flag(3), 7);
  EXPECT_EQ(boxes_.BoxCount(), 0u);
}

TEST_F(ScriptLoadTest, HeaderOfFortyBytesGivesNoSlots) {
  TestImage image = SmallImage();
  image.headerSize = 40;  // the code array then starts where the slot count would be
  image.slotCount = 5;
  WriteImage("short.qzs", image);
  ScriptFrame& frame = Load("short.qzs");
  EXPECT_EQ(frame.code, image.code);
  EXPECT_TRUE(frame.slots.empty());
}

TEST_F(ScriptLoadTest, OnlyScrambleFlagOneUnscramblesThePool) {
  // Each flag must give the same pool: 1 because loading undoes the XOR, 0 and 2 because the
  // loader leaves the bytes alone.
  for (uint16_t flag : {0, 1, 2}) {
    SCOPED_TRACE(flag);
    TestImage image = SmallImage();
    image.scrambled = flag;
    std::string bytes = image.Bytes();
    Write("pool.qzs", bytes);
    ScriptFrame& frame = Load("pool.qzs");
    // Flag 1 is written scrambled and comes back as it was; other flags keep
    // the stored bytes.
    EXPECT_EQ(frame.pool, image.pool);
    ScriptFramesRemoveAll(engine());
  }
}

TEST_F(ScriptLoadTest, DamagedImagesAreRefusedWithTheConvertBox) {
  struct Case {
    const char* what;
    std::function<void(TestImage&)> damage;
  };
  // Each case spoils one property of an otherwise valid image. In the wrapping case 0xFFFFFFF0 +
  // 0x20 is 0x10 in 32 bits, so a check that adds without widening would take the pool to lie
  // inside the file.
  const Case cases[] = {
      {"file shorter than the header size field", [](TestImage& i) { i.truncateTo = 10; }},
      {"file shorter than its header", [](TestImage& i) { i.truncateTo = 30; }},
      {"code array past the end", [](TestImage& i) { i.codeCount = 1000; }},
      {"token table past the end", [](TestImage& i) { i.tokenCount = i.tokens.size() + 50; }},
      {"pool past the end", [](TestImage& i) { i.poolSize = i.pool.size() + 1; }},
      {"block offset wrapping 32 bits", [](TestImage& i) { i.poolOffset = 0xFFFFFFF0u; i.poolSize = 0x20; }},
      {"code entry outside the token table", [](TestImage& i) { i.code[0] = static_cast<uint32_t>(i.tokens.size()); }},
      {"argument count past the code", [](TestImage& i) { i.code[2] = 9; }},
      {"argument token outside the table", [](TestImage& i) { i.code.back() = 0xFFFFu; }},
      {"unterminated text", [](TestImage& i) { i.pool.back() = 'x'; }},
      {"integer operand outside the pool", [](TestImage& i) {
         // The operand is four bytes long and starts two bytes before the end of the pool, so only
         // its first half is there.
         i.tokens.push_back({kTokenIntegerLiteral, 0, static_cast<uint32_t>(i.pool.size()) - 2, 0});
       }},
      {"index operand outside the pool", [](TestImage& i) {
         // Here the fourth field is the pool offset of the index; an offset equal to the pool size
         // is already outside.
         i.tokens.push_back({kTokenIndexedFlag, 0, 0, static_cast<uint32_t>(i.pool.size())});
       }},
      {"temporary without its slot", [](TestImage& i) { i.tokens.push_back({kTokenTemporary, 0, 0, 0}); }},
      {"more slots than tokens", [](TestImage& i) { i.slotCount = 0xFFFFFFFFu; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage image = SmallImage();
    c.damage(image);
    WriteImage("bad.qzs", image);
    // The boxes of the previous case would otherwise be counted against this one.
    boxes_.Clear();
    ScriptFrame& frame = Load("bad.qzs");
    // A refused image leaves its frame on the stack, but with nothing taken over from the file,
    // not even the parts that were valid.
    EXPECT_EQ(frame.codeCount(), 0);
    EXPECT_TRUE(frame.tokens.empty());
    EXPECT_TRUE(frame.pool.empty());
    ASSERT_EQ(boxes_.BoxCount(), 1u);
    const MessageBoxRequest box = boxes_.Boxes()[0];
    EXPECT_EQ(box.caption, "Script Convert Error");
    EXPECT_EQ(box.text, "Script Convert Error\n\nScripte[bad.qzs]");
    EXPECT_EQ(box.flags, MB_OK | MB_ICONSTOP);
    EXPECT_TRUE(ScriptRun(engine()));  // the empty frame ends at once
    EXPECT_EQ(engine().topFrame, nullptr);
    EXPECT_EQ(Flag(3), 0);
  }
}

// Three matching bytes are enough: the text is not tried as source once the image is refused. In
// the second file the third byte is a space, so it is compiled, and the loose word QZ does not
// keep the assignment from running.
TEST_F(ScriptLoadTest, FileBeginningWithTheMagicIsTakenAsImage) {
  Write("text.qzs", "QZS Flag[1] = 1");
  ScriptFrame& frame = Load("text.qzs");
  EXPECT_EQ(frame.codeCount(), 0);
  EXPECT_EQ(BoxesCaptioned("Script Convert Error").size(), 1u);
  ScriptFramesRemoveAll(engine());
  Write("text2.qzs", "QZ Flag[1] = 1");
  EXPECT_TRUE(Run("text2.qzs"));
  EXPECT_EQ(Flag(1), 1);
}

// Flag[2] is set after the call, so it shows that the caller's frame resumes. The single box also
// shows that a missing file brings no convert error on top.
TEST_F(ScriptLoadTest, IgnoredMissingFileLeavesAnEmptyFrameAndTheCallerGoesOn) {
  boxes_.Answer("File Access Error", IDIGNORE);
  Write("start.qzs", "Flag[1] = 1 ScriptCall(\"missing.qzs\") Flag[2] = 2");
  EXPECT_TRUE(Run("start.qzs"));
  EXPECT_EQ(Flag(1), 1);
  EXPECT_EQ(Flag(2), 2);
  const std::vector<MessageBoxRequest> shown = BoxesCaptioned("File Access Error");
  ASSERT_EQ(shown.size(), 1u);
  // Searching backwards from position 0 makes this a prefix test; the error code that follows is
  // left open.
  EXPECT_EQ(shown[0].text.rfind("filename:missing.qzs\nerrorcode:", 0), 0u) << shown[0].text;
  EXPECT_EQ(shown[0].flags, MB_ABORTRETRYIGNORE | MB_ICONSTOP);
  EXPECT_EQ(boxes_.BoxCount(), 1u);
}

// Creates the missing file when the box comes, then answers Retry.
class CreateThenRetry : public UiResponder {
 public:
  explicit CreateThenRetry(std::function<void()> create) : create_(std::move(create)) {}
  int AnswerMessageBox(const MessageBoxRequest&) override {
    ++boxes;
    create_();
    // The answer is Retry each time, so create_ has to really produce the file or the loader would
    // come back with the same box.
    return IDRETRY;
  }
  int boxes = 0;

 private:
  std::function<void()> create_;
};

TEST_F(ScriptLoadTest, RetryReadsTheFileOnceItIsThere) {
  CreateThenRetry responder([this] { Write("late.qzs", "Flag[4] = 4"); });
  // Declared after the responder, and therefore destroyed before the object it points to.
  ScopedUiResponder scoped(&responder);
  EXPECT_TRUE(Run("late.qzs"));
  EXPECT_EQ(responder.boxes, 1);
  EXPECT_EQ(Flag(4), 4);
}

TEST_F(ScriptLoadTest, AbortEndsTheProcess) {
  // In this style the child process starts the test program again and runs the test up to the
  // death statement, so SetUp and the answer given below take effect there as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  boxes_.Answer("File Access Error", IDABORT);
  // The frame is pushed inside the statement, which runs in the child; the parent's stack stays
  // empty.
  EXPECT_EXIT(ScriptFileLoad(*ScriptFramePush(engine()), "missing.qzs"), testing::ExitedWithCode(3), "");
}

TEST_F(ScriptLoadTest, FramesOfOneScriptShareTheirReadRecord) {
  Write("a.qzs", "Flag[1] = 1");
  Write("b.qzs", "Flag[1] = 1 Flag[2] = 2");
  // All three references are used after the last push, so frames have to keep their address while
  // the stack grows.
  ScriptFrame& first = Load("a.qzs");
  ScriptFrame& second = Load("a.qzs");
  ScriptFrame& other = Load("b.qzs");
  ASSERT_NE(first.alreadyRead, nullptr);
  EXPECT_EQ(first.alreadyRead, second.alreadyRead);
  EXPECT_NE(first.alreadyRead, other.alreadyRead);
}

// The assignment before the unclosed text is valid but must not run, since the script is compiled
// as a whole before anything executes. The compiler's own box comes first, then the loader's.
TEST_F(ScriptLoadTest, FailedCompileShowsBothBoxesAndLeavesTheFrameEmpty) {
  Write("broken.qzs", "Flag[1] = 1 StrOut(\"unclosed)\n");
  ScriptFrame& frame = Load("broken.qzs");
  EXPECT_EQ(frame.codeCount(), 0);
  EXPECT_TRUE(frame.name.empty());
  const std::vector<MessageBoxRequest> shown = boxes_.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "Quez Compiler Error");
  EXPECT_EQ(shown[1].caption, "Script Convert Error");
  EXPECT_EQ(shown[1].text, "Script Convert Error\n\nScripte[broken.qzs]");
  EXPECT_TRUE(ScriptRun(engine()));
  EXPECT_EQ(Flag(1), 0);
}

class ConverterTest : public ScriptLoadTest {
 protected:
  // Call it once per test and before loading a script: copy_file throws if the module is already
  // there. A failed ASSERT leaves only this helper, not the test that called it.
  void Install(const char* modulePath) {
    std::filesystem::copy_file(modulePath, std::filesystem::path(dir_.path()) / kConverterModuleName);
    ASSERT_TRUE(ScriptConverterLoad());
  }
};

// The script's own text would set Flag[1] to 5. The replacement stores the length the plug-in was
// handed, 11 for this text, so the two results cannot be confused.
TEST_F(ConverterTest, ConvertedTextReplacesTheScript) {
  Install(CONVERTER_PLUGIN_PATH);
  const std::string original = "Flag[1] = 5";
  Write("replace.qzs", original);
  EXPECT_TRUE(Run("replace.qzs"));
  EXPECT_EQ(Flag(1), static_cast<int32_t>(original.size()));  // the length it was given
  EXPECT_EQ(Flag(2), 1);  // out record and the two zero words cleared
  EXPECT_EQ(Flag(3), 1);  // the text ends with a NUL
}

TEST_F(ConverterTest, AnswersOtherThanAConvertedTextKeepTheScript) {
  Install(CONVERTER_PLUGIN_PATH);
  for (const char* name : {"decline.qzs", "empty.qzs", "plain.qzs"}) {
    SCOPED_TRACE(name);
    // Cleared so that the 5 of an earlier round cannot pass for the result of this one.
    engine().Flag[1] = 0;
    Write(name, "Flag[1] = 5");
    EXPECT_TRUE(Run(name));
    EXPECT_EQ(Flag(1), 5);
  }
}

// The module itself loads, as Install asserts, so a missing function has to be tolerated when a
// script is loaded.
TEST_F(ConverterTest, PluginWithoutTheFunctionChangesNothing) {
  Install(CONVERTER_PLUGIN_BARE_PATH);
  Write("replace.qzs", "Flag[1] = 5");
  EXPECT_TRUE(Run("replace.qzs"));
  EXPECT_EQ(Flag(1), 5);
}

// Uses the name the full plug-in does rewrite, so the unchanged 5 shows that no converter was at
// work.
TEST_F(ConverterTest, NoPluginInTheFolderLoadsNone) {
  EXPECT_FALSE(ScriptConverterLoad());
  EXPECT_EQ(gConverterModule, nullptr);
  Write("replace.qzs", "Flag[1] = 5");
  EXPECT_TRUE(Run("replace.qzs"));
  EXPECT_EQ(Flag(1), 5);
}

}  // namespace
