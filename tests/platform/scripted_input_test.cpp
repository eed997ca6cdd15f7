/*
 * Plays a text script of timed keyboard, mouse and close events into a real window and compares
 * the messages its procedure records. The script is started before the message loop, which then
 * runs until the window's destruction posts the quit. Malformed scripts are refused at the start
 * with an error that mentions the line.
 */
#include "platform/window/scripted_input.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "tests/platform/window_fixture.h"

TEST(ScriptedInput, PlaysTimedEventsIntoTheShownWindowAsRealInput) {
  RecordingWindow window;
  ASSERT_TRUE(WindowShow(window.handle, WindowShowMode::kShow));
  ASSERT_TRUE(ScriptedInputStart(
      "# a short play\n"
      "0 key press Space\n"
      "10 key down Shift\n"
      "10 key press 1\n"
      "10 key up Shift\n"
      "20 click 5 6\n"
      "20 wheel 1 2 -120\n"
      "30 key press 0x68\n"
      "40 close\n"));
  // WM_CLOSE is left to the default procedure, whose destruction of the window leads to exit code
  // 0.
  window.handler = [&](uint32_t message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_DESTROY) WindowQuitPost(0);
    return std::nullopt;
  };
  // A script that never closes the window ends with code 1 and fails the check instead of hanging.
  QTimer::singleShot(5000, [] { WindowQuitPost(1); });  // bounded
  EXPECT_EQ(WindowMessageLoopRun(), 0);
  EXPECT_TRUE(ScriptedInputFinished());
  auto got = window.Take({WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL, WM_CLOSE});
  const std::vector<std::pair<uint32_t, WPARAM>> expected = {
      {WM_KEYDOWN, VK_SPACE}, {WM_KEYUP, VK_SPACE},     {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, '1'},
      {WM_KEYUP, '1'},        {WM_KEYUP, VK_SHIFT},     {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0},
      {WM_MOUSEWHEEL, MakeWParam(0, static_cast<uint32_t>(-120))}, {WM_KEYDOWN, 0x68}, {WM_KEYUP, 0x68},
      {WM_CLOSE, 0},
  };
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, expected[i].first) << i;
    EXPECT_EQ(got[i].wParam, expected[i].second) << i;
  }
  EXPECT_EQ(got[6].lParam, MakeLParam(5, 6));
}

TEST(ScriptedInput, RejectsMalformedLinesWithTheirNumber) {
  std::string error;
  // The third script fails because its times go backwards, from 10 to 5.
  for (const char* text : {"x key press Space\n", "0 key press Nothing\n", "10 move 1 2\n5 move 1 2\n",
                           "0 down 1 2\n", "0 click 1 2 sideways\n", "0 jump\n"}) {
    EXPECT_FALSE(ScriptedInputStart(text, &error)) << text;
    EXPECT_NE(error.find("line"), std::string::npos) << text;
  }
}
