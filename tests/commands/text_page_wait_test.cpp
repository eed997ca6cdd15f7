// A message longer than its page, run from a script on a game thread: the
// full page waits in the key wait until the player clicks or presses a key,
// then the next page follows in the emptied window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/interpreter_inputs.h"
#include "shell/screen_lock.h"
#include "tests/commands/text_fixture.h"

namespace {

class TextPageWaitTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ScriptInputRecordSet(&gGameWindow->input);
  }
  void TearDown() override {
    ScriptInputRecordSet(nullptr);
    TextTest::TearDown();
  }
  std::vector<TextGlyph> Shown() {
    std::lock_guard lock(gScreenLock);
    return Glyphs(*window_);
  }
};

TEST_F(TextPageWaitTest, AFullPageWaitsForTheNextPageUntilAClickOrAKey) {
  std::string page;
  for (int i = 0; i < 69; ++i) page += "あ";  // three full lines
  struct Case {
    const char* name;
    std::function<void(TextPageWaitTest&)> input;
  };
  for (const Case& c : {Case{"click", [](TextPageWaitTest& t) { t.Click(); }},
                        Case{"Enter", [](TextPageWaitTest& t) { t.Key(VK_RETURN); }}}) {
    SCOPED_TRACE(c.name);
    engine().Flag[1] = 0;
    std::vector<TextGlyph> during;
    const size_t steps = RunSteps(Sjis("PF()\nStrOut(\"" + page + "いう\")\nFlag[1] = 1\n"),
                                  {{[&] { return Waiting(); },
                                    [&] {
                                      during = Shown();
                                      c.input(*this);
                                    }}});
    EXPECT_EQ(steps, 1u);
    ASSERT_EQ(during.size(), 69u) << "the page waits before the character that does not fit";
    EXPECT_EQ(during.back(), (TextGlyph{"あ", 538, 53}));
    EXPECT_EQ(Shown(), (std::vector<TextGlyph>{{"い", 10, 5}, {"う", 34, 5}}));
    EXPECT_EQ(Flag(1), 1);
  }
}

}  // namespace
