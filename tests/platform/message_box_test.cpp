/*
 * Checks how message box flags turn into buttons and answers, without showing a window. A
 * ScriptedUiResponder, installed for the length of a ScopedUiResponder, answers the calls and
 * records them; the last test runs with no responder and expects the default button.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/window/message_box.h"
#include "platform/window/ui_responder.h"

// Closing gives IDCANCEL where a Cancel button exists and IDOK for a lone OK. The other sets have
// no answer that closing could stand for, shown as 0.
TEST(MessageBox, ButtonsDefaultsAndCloseResults) {
  struct Case {
    uint32_t flags;
    int count, defaultButton, closeResult;
  } cases[] = {
      {MB_OK, 1, IDOK, IDOK},
      {MB_OKCANCEL | MB_ICONINFORMATION, 2, IDOK, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_ICONSTOP, 3, IDABORT, 0},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, 3, IDRETRY, 0},
      {MB_YESNO | MB_DEFBUTTON2, 2, IDNO, 0},
      {MB_YESNO | MB_DEFBUTTON3, 2, IDYES, 0},  // no third button: the first
      {MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_TOPMOST, 2, IDRETRY, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, 3, IDCANCEL, IDCANCEL},
  };
  for (const Case& c : cases) {
    int buttons[3] = {};
    EXPECT_EQ(MessageBoxButtons(c.flags, buttons), c.count) << std::hex << c.flags;
    EXPECT_EQ(MessageBoxDefaultButton(c.flags), c.defaultButton) << std::hex << c.flags;
    EXPECT_EQ(MessageBoxCloseResult(c.flags), c.closeResult) << std::hex << c.flags;
  }
}

TEST(MessageBox, ScriptedResponderAnswersByRuleAndRecordsEveryBox) {
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  // The answers are used up in order and the last one repeats, so three matching boxes get
  // IDRETRY, IDIGNORE and IDIGNORE.
  responder.AddRule({"File Access Error", "System.dat", {IDRETRY, IDIGNORE}});
  responder.Answer("\x8A\x6D\x94\x46", IDCANCEL);  // "確認"

  EXPECT_EQ(MessageBox(0, "filename:System.dat", "File Access Error", MB_ABORTRETRYIGNORE), IDRETRY);
  EXPECT_EQ(MessageBox(0, "filename:System.dat", "File Access Error", MB_ABORTRETRYIGNORE), IDIGNORE);
  EXPECT_EQ(MessageBox(0, "filename:System.dat", "File Access Error", MB_ABORTRETRYIGNORE), IDIGNORE);
  // This text lacks System.dat, so the rule does not fit; the expected IDIGNORE is the third
  // button, which the flags make the default.
  EXPECT_EQ(MessageBox(0, "filename:a.qzs", "File Access Error", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), IDIGNORE);
  EXPECT_EQ(MessageBox(7, "save?", "\x8A\x6D\x94\x46", MB_OKCANCEL), IDCANCEL);

  auto boxes = responder.Boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[4].owner, 7u);
  EXPECT_EQ(boxes[4].text, "save?");
  EXPECT_EQ(boxes[4].flags, MB_OKCANCEL);
}

TEST(MessageBox, BoxesFromOtherThreadsReachTheResponder) {
  ScriptedUiResponder responder;
  ScopedUiResponder scope(&responder);
  responder.Answer("", IDYES);
  std::vector<std::thread> threads;
  std::atomic<int> yes{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // The comparison adds 1 for each right answer. Eight threads with 50 boxes each must reach
      // 400 both here and in the responder's record, so a lost update shows in either count.
      for (int k = 0; k < 50; ++k) yes += MessageBox(0, "t", "c", MB_YESNO) == IDYES;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(yes.load(), 400);
  EXPECT_EQ(responder.BoxCount(), 400u);
}

TEST(MessageBox, WithoutAResponderTheDefaultButtonAnswers) {
  // The setter returns the responder it replaces; null shows that the scopes of earlier tests have
  // removed theirs.
  ASSERT_EQ(UiResponderSet(nullptr), nullptr);
  testing::internal::CaptureStderr();
  // The second of Yes and No is the default, hence IDNO. The box's caption and text go to stderr,
  // so an unanswered box still leaves a trace.
  int answer = MessageBox(0, "text", "caption", MB_YESNO | MB_DEFBUTTON2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDNO);
  EXPECT_NE(err.find("caption"), std::string::npos);
  EXPECT_NE(err.find("text"), std::string::npos);
}
