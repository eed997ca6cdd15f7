// Loading named graphic files: archives before loose files, the boxes of
// files that cannot be opened or decoded, and what each load stores.
#include "graphics/image_load.h"

#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <functional>

#include "platform/window/ui_responder.h"
#include "shell/archive.h"
#include "tests/graphics/test_pictures.h"
#include "tests/support/temp_dir.h"

namespace {

// Built from a range, so zero bytes inside a picture are kept; going through a C string would cut
// the file at the first one.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A picture of one colour. The pixels are packed to 24 bits, so the top byte of the word is not
// stored.
Bytes Bmp(int32_t w, int32_t h, uint32_t word) {
  BmpLayout s;
  s.width = w;
  s.height = h;
  s.bitCount = 24;
  s.bits = BmpPackRows(PixelRows(h, std::vector<uint32_t>(w, word)), 24, true);
  return BmpBuild(s);
}

// One grey sample per pixel. Decoding spreads the level over the three colours, so 0x40 is read
// back as 0x404040.
Bytes GreyPng(uint32_t w, uint32_t h, uint32_t level) {
  PngLayout s;
  s.width = w;
  s.height = h;
  s.colourType = PNG_COLOR_TYPE_GRAY;
  s.samples = PixelRows(h, std::vector<uint32_t>(w, level));
  return PngBuild(s);
}

// An archive file holding the given members.
Bytes Archive(const std::vector<std::pair<std::string, Bytes>>& members) {
  std::vector<ArchiveMemberPlan> plan;
  // The plan needs just names and sizes. The bodies must later be appended in this same order,
  // between head and table, or the table would point at the wrong data.
  for (const auto& [name, data] : members) plan.push_back({name, data.size()});
  const auto layout = ArchiveLayoutPlan(plan);
  Bytes out = layout->head;
  for (const auto& member : members) out.insert(out.end(), member.second.begin(), member.second.end());
  out.insert(out.end(), layout->table.begin(), layout->table.end());
  return out;
}

// Answers each box by calling a function with it.
class CallbackResponder : public UiResponder {
 public:
  // Must be set before the first box appears, since calling an empty std::function throws. It may
  // also change files, which lets a test repair one while the box is open.
  std::function<int(const MessageBoxRequest&)> answer;
  std::vector<MessageBoxRequest> boxes;
  int AnswerMessageBox(const MessageBoxRequest& request) override {
    // Stored before the answer is worked out, so the callback already finds its own request in the
    // list.
    boxes.push_back(request);
    return answer(request);
  }
};

class ImageLoadTest : public ::testing::Test {
 protected:
  // The archive table is emptied before and after each test, so that an archive registered by one
  // test cannot answer the loads of the next.
  ImageLoadTest() : scope_(&responder_) { ArchiveTableReset(); }
  ~ImageLoadTest() override { ArchiveTableReset(); }

  // Answers are used up in order and the last one repeats: a single IDIGNORE serves several boxes
  // in the tests below.
  void Answer(std::vector<int> answers) { responder_.AddRule({"File Access Error", "", std::move(answers)}); }
  std::vector<MessageBoxRequest> Boxes() const { return responder_.Boxes(); }

  TempDir dir_;
  ScriptedUiResponder responder_;
  // Declared after responder_, whose address it holds, so it is destroyed first and never refers
  // to a responder that is gone.
  ScopedUiResponder scope_;
};

TEST_F(ImageLoadTest, ReadsLooseFilesInAnyCaseAndArchivesFirst) {
  dir_.WriteFile("Pic/Face.PNG", Text(GreyPng(2, 1, 0x40)));
  dir_.WriteFile("bg.bmp", Text(Bmp(1, 1, 0x111111)));
  // The member has the same name as the loose file but another size and colour. Four words of
  // 0xABCDEF therefore prove that the archive was read, where the loose file would give one word
  // of 0x111111.
  dir_.WriteFile("FM01.dat", Text(Archive({{"BG.bmp", Bmp(2, 2, 0xABCDEF)}})));
  Image image;
  ASSERT_TRUE(ImageLoadFile(image, "pic\\face.png"));
  EXPECT_EQ(PlaneTopDown(image), (std::vector<uint32_t>{0x404040, 0x404040}));
  // The name is stored as the caller wrote it, not as it is spelled on disk.
  EXPECT_EQ(image.fileName, "pic\\face.png");
  ASSERT_TRUE(ImageLoadFile(image, "bg.bmp"));
  EXPECT_EQ(PlaneTopDown(image), std::vector<uint32_t>(4, 0xABCDEF));
  EXPECT_EQ(image.fileName, "bg.bmp");
  EXPECT_EQ(responder_.BoxCount(), 0u);
}

TEST_F(ImageLoadTest, MissingFileAsksUntilIgnored) {
  Answer({IDRETRY, IDRETRY, IDIGNORE});
  Image image;
  // Filled and named beforehand, to show that a failed load also removes what the image held.
  ASSERT_TRUE(ImageCreate(image, 2, 2, 32));
  image.fileName = "old.bmp";
  EXPECT_FALSE(ImageLoadFile(image, "none.png"));
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "File Access Error");
  EXPECT_EQ(boxes[0].flags, static_cast<uint32_t>(MB_ABORTRETRYIGNORE | MB_ICONSTOP));
  // A search backwards from position 0 can match at the start alone, so this compares the
  // beginning and leaves the wording of the comment open.
  EXPECT_EQ(boxes[0].text.rfind("filename:none.png\nerrorcode:2\n\nerrorcomment:", 0), 0u) << boxes[0].text;
  // The image is emptied and keeps no name.
  EXPECT_EQ(image.kind, kImageEmpty);
  EXPECT_EQ(image.colourPixels(), nullptr);
  EXPECT_FALSE(image.fileName.has_value());
}

TEST_F(ImageLoadTest, RetryOpensTheFileAgain) {
  CallbackResponder responder;
  // The file does not exist on the first try. Answering the box creates it, so the load succeeds
  // only if a retry really opens the file again.
  responder.answer = [&](const MessageBoxRequest&) {
    dir_.WriteFile("late.bmp", Text(Bmp(1, 1, 0x123456)));
    return IDRETRY;
  };
  ScopedUiResponder scope(&responder);
  Image image;
  EXPECT_TRUE(ImageLoadFile(image, "late.bmp"));
  EXPECT_EQ(responder.boxes.size(), 1u);
  EXPECT_EQ(PlaneTopDown(image), std::vector<uint32_t>{0x123456});
}

TEST_F(ImageLoadTest, UndecodableFileBringsTheDecodeErrorBox) {
  // The eight signature bytes make the file pass as PNG, so the failure comes from decoding and
  // not from an unknown type.
  dir_.WriteFile("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "not really");
  Answer({IDRETRY, IDIGNORE});
  Image image;
  EXPECT_FALSE(ImageLoadFile(image, "broken.png"));
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);  // one per round of two reads
  EXPECT_EQ(boxes[1].text,
            "filename:broken.png\nerrorcode:3e9\n\nerrorcomment: graphic format decode error(data broken or file "
            "read error)");
  EXPECT_EQ(boxes[1].flags, static_cast<uint32_t>(MB_ABORTRETRYIGNORE | MB_ICONSTOP));
  EXPECT_EQ(image.kind, kImageEmpty);
  EXPECT_EQ(image.fileName, "broken.png");  // stored although not decoded
}

TEST_F(ImageLoadTest, RetryDecodesTheRepairedFile) {
  // The first two letters mark a bitmap and the rest is no valid header. The callback then
  // replaces the file, so the retry has to read from disk again and not decode the bytes it
  // already holds.
  dir_.WriteFile("fixed.bmp", "BMgarbage");
  CallbackResponder responder;
  responder.answer = [&](const MessageBoxRequest&) {
    dir_.WriteFile("fixed.bmp", Text(Bmp(1, 1, 0x00FF00)));
    return IDRETRY;
  };
  ScopedUiResponder scope(&responder);
  Image image;
  EXPECT_TRUE(ImageLoadFile(image, "fixed.bmp"));
  ASSERT_EQ(responder.boxes.size(), 1u);
  EXPECT_NE(responder.boxes[0].text.find("errorcode:3e9"), std::string::npos);
  EXPECT_EQ(PlaneTopDown(image), std::vector<uint32_t>{0x00FF00});
}

TEST_F(ImageLoadTest, MaskFileFillsTheTransparencyPlane) {
  dir_.WriteFile("c.bmp", Text(Bmp(2, 2, 0x102030)));
  dir_.WriteFile("m.png", Text(GreyPng(2, 2, 0xFF)));
  dir_.WriteFile("m.txt", "plain text");
  dir_.WriteFile("bad.bmp", "BM");
  Image image;
  // The result says nothing about success, so callers have to look at the kind, the second plane
  // or the stored names.
  EXPECT_FALSE(ImageLoadWithMask(image, "c.bmp", "m.png"));  // always false
  EXPECT_EQ(image.kind, kImageTransparent);
  EXPECT_EQ(PlaneTopDown(image, true), std::vector<uint32_t>(4, 0xFFFFFF));
  EXPECT_EQ(image.fileName, "c.bmp");
  EXPECT_EQ(image.maskFileName, "m.png");

  EXPECT_FALSE(ImageLoadMaskFile(image, ""));
  EXPECT_EQ(responder_.BoxCount(), 0u);

  // Two boxes follow and differ in one point: bad.bmp is recognised by its first letters and fails
  // later, while m.txt matches no type. Hence the first replaces the mask name and the second
  // leaves it.
  Answer({IDIGNORE});
  EXPECT_FALSE(ImageLoadMaskFile(image, "bad.bmp"));
  EXPECT_FALSE(ImageLoadMaskFile(image, "m.txt"));
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("filename:bad.bmp\nerrorcode:3ea\n"), std::string::npos);
  EXPECT_NE(boxes[1].text.find("filename:m.txt\nerrorcode:3ea\n"), std::string::npos);
  // Only a recognised type stores its name.
  EXPECT_EQ(image.maskFileName, "bad.bmp");
  EXPECT_EQ(image.fileName, "c.bmp");
}

TEST_F(ImageLoadTest, MaskWithoutColourIsRefusedWithoutABox) {
  dir_.WriteFile("m.bmp", Text(Bmp(2, 2, 0)));
  Answer({IDIGNORE});
  Image image;
  EXPECT_FALSE(ImageLoadWithMask(image, "missing.bmp", "m.bmp"));
  // After the colour file is ignored the image is empty. The mask file exists and could be
  // decoded, but without a colour plane it is turned down silently.
  EXPECT_EQ(responder_.BoxCount(), 1u);  // only the missing colour file
  EXPECT_EQ(image.secondPixels(), nullptr);
  EXPECT_EQ(image.kind, kImageEmpty);
}

TEST_F(ImageLoadTest, QzgAsMaskFileIsReadWhole) {
  QzgLayout layout;
  layout.colour = Bmp(1, 1, 0x0000FF);
  layout.mask = GreyPng(1, 1, 0x80);
  layout.frames = FrameItemBytes({{0, 0, 1, 1, 10, 0, 0, 0}});
  dir_.WriteFile("c.bmp", Text(Bmp(1, 1, 0xFFFFFF)));
  dir_.WriteFile("all.qzg", Text(QzgBuild(layout)));
  Image image;
  ImageLoadWithMask(image, "c.bmp", "all.qzg");
  EXPECT_EQ(image.kind, kImageTransparent);
  // The container brings its own colour, mask and frames, so the white pixel of c.bmp is replaced.
  // The colour file's name goes as well, and just the mask name remains.
  EXPECT_EQ(PlaneTopDown(image), std::vector<uint32_t>{0x0000FF});
  EXPECT_EQ(PlaneTopDown(image, true), std::vector<uint32_t>{0x808080});
  EXPECT_EQ(image.frameTable.itemCount, 1);
  EXPECT_FALSE(image.fileName.has_value());
  EXPECT_EQ(image.maskFileName, "all.qzg");
}

TEST_F(ImageLoadTest, FontImagesReportNothing) {
  dir_.WriteFile("font.bmp", Text(Bmp(3, 1, 0x777777)));
  Answer({IDIGNORE});
  EXPECT_TRUE(GraphicFontImageLoad("font.bmp"));
  EXPECT_EQ(PlaneTopDown(gGraphicFontImage), std::vector<uint32_t>(3, 0x777777));
  // The result is true even for a file that does not exist; the image's kind is what shows whether
  // there is a font.
  EXPECT_TRUE(OriginalFontImageLoad("nothing.bmp"));
  EXPECT_EQ(gOriginalFontImage.kind, kImageEmpty);
  EXPECT_EQ(responder_.BoxCount(), 1u);
  // This image is global and outlives the test, so its planes are released here.
  ImageClear(gGraphicFontImage);
}

TEST_F(ImageLoadTest, AbortEndsTheProcessWithCode3) {
  // In this style the child process starts the test program anew and runs this test up to the
  // exit, which avoids forking a process that may have threads. The parent survives the first exit
  // and can check the second.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Answer({IDABORT});
  Image image;
  EXPECT_EXIT(ImageLoadFile(image, "none.bmp"), ::testing::ExitedWithCode(3), "");
  dir_.WriteFile("broken.bmp", "BM");
  EXPECT_EXIT(ImageLoadFile(image, "broken.bmp"), ::testing::ExitedWithCode(3), "");
}

// Broken files of the PNG suite, loaded by name, end in the decode-error box.
TEST_F(ImageLoadTest, BrokenSuiteFilesBringTheDecodeErrorBox) {
  const std::filesystem::path suite = std::filesystem::path(FERNMOOR_PNGSUITE_DIR) / "png";
  // A missing suite fails the test; otherwise it could pass without having loaded a single file.
  ASSERT_TRUE(std::filesystem::is_directory(suite)) << "the PNG suite is missing at " << suite;
  Answer({IDIGNORE});
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(suite)) {
    // In the PNG suite, names beginning with x mark the deliberately corrupt files.
    if (entry.path().filename().string()[0] != 'x') continue;
    SCOPED_TRACE(entry.path().string());
    ++files;
    Image image;
    EXPECT_FALSE(ImageLoadFile(image, entry.path().string()));
    // One box for each file so far. Stopping here on a mismatch also keeps back() from being
    // called on an empty list.
    ASSERT_EQ(responder_.BoxCount(), files);
    EXPECT_NE(Boxes().back().text.find("\nerrorcode:3e9\n"), std::string::npos);
  }
  EXPECT_GT(files, 10u);
}

}  // namespace
