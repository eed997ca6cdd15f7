/*
 * Runs one modal dialog from a template and drives it with scripted clicks instead of a user.
 * RunDialog installs the responder, logs the init and command callbacks in the order they arrive,
 * and returns the log with the dialog's result. The checks run inside the command callback,
 * because the dialog handle is in use only while DialogRunModal has not returned. The order of the
 * log is what proves when a command was delivered, also when one arrives within another's handler.
 */
#include "platform/window/dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/window/ui_responder.h"
#include "platform/window/window_private.h"

namespace {

constexpr int kEdit = 10, kGo = 11, kOff = 12, kBar = 13, kStart = 20;

DialogTemplate TestTemplate() {
  using K = DialogControlKind;
  DialogTemplate t;
  t.caption = "Test \x8A\x6D\x94\x46";  // 確認
  t.fontFace = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
  t.width = 200;
  t.height = 80;
  // The two flags at the end are visible and enabled: "Off" is shown but disabled, the progress
  // bar starts hidden. The label has the id -1.
  t.controls = {
      {-1, K::kStatic, "label", 5, 5, 100, 10},
      {kEdit, K::kEdit, "start", 5, 20, 100, 12},
      {kGo, K::kPushButton, "Go", 110, 20, 40, 14},
      {kOff, K::kPushButton, "Off", 110, 40, 40, 14, true, false},
      {kBar, K::kProgressBar, "", 5, 60, 190, 10, false, true},
      {kStart, K::kPushButton, "Start", 150, 20, 40, 14},
  };
  return t;
}

struct DialogRun {
  std::vector<std::string> events;
  int result = 0;
};

// The procedures capture locals by reference, which holds because DialogRunModal returns only
// after the dialog has ended. A callback that never calls DialogEnd would therefore hang the test.
DialogRun RunDialog(ScriptedUiResponder& responder, std::function<void(DialogHandle, int, DialogRun&)> onCommand) {
  ScopedUiResponder scoped(&responder);
  DialogRun run;
  DialogProcedures procedures;
  procedures.init = [&](DialogHandle) { run.events.push_back("init"); };
  procedures.command = [&](DialogHandle dialog, int id) {
    // Logged before the handler runs, so a command nested in another's handler stands after the
    // outer one.
    run.events.push_back("command " + std::to_string(id));
    onCommand(dialog, id, run);
  };
  run.result = DialogRunModal(TestTemplate(), procedures);
  return run;
}

TEST(Dialog, ControlsByIdAndClicksOnEnabledButtonsOnly) {
  ScriptedUiResponder responder;
  // The caption is matched by a part of it, and an empty one matches this dialog too. The numbers
  // are the control's id, a delay and the progress position to wait for, with -1 for none.
  responder.AddClick({"\x8A\x6D\x94\x46", {kOff, 0, -1}});  // disabled: no command
  responder.AddClick({"", {kGo, 10, -1}});
  responder.AddClick({"no such dialog", {kStart, 0, -1}});
  responder.AddFolderRule({"Pick", std::string("/games/")});
  const DialogRun run = RunDialog(responder, [](DialogHandle d, int id, DialogRun& r) {
    ASSERT_EQ(id, kGo);
    EXPECT_EQ(DialogControlTextGet(d, kEdit), "start");
    EXPECT_EQ(DialogControlTextGet(d, -1), "label");
    // The last character ends in the byte 5C, a backslash in ASCII, so the round trip shows that
    // trail bytes are not taken for path separators.
    const std::string japanese = "/\x83Q\x81[\x83\x80/\x95\x5C";  // /ゲーム/表
    EXPECT_TRUE(DialogControlTextSet(d, kEdit, japanese));
    EXPECT_EQ(DialogControlTextGet(d, kEdit), japanese);
    EXPECT_FALSE(DialogControlTextSet(d, 999, "x"));

    EXPECT_FALSE(DialogControlIsEnabled(d, kOff));
    EXPECT_TRUE(DialogControlEnable(d, kEdit, false));
    EXPECT_FALSE(DialogControlIsEnabled(d, kEdit));
    EXPECT_FALSE(DialogControlIsVisible(d, kBar));
    EXPECT_TRUE(DialogControlShow(d, kBar, true));
    EXPECT_TRUE(DialogControlIsVisible(d, kBar));
    EXPECT_TRUE(DialogProgressRangeSet(d, kBar, 0, 1000));
    EXPECT_TRUE(DialogProgressPositionSet(d, kBar, 666));
    EXPECT_EQ(DialogProgressPositionGet(d, kBar), 666);
    // The edit control exists but is no progress bar, so the call is refused.
    EXPECT_FALSE(DialogProgressPositionSet(d, kEdit, 1));

    EXPECT_EQ(DialogFolderBrowse(d, "Pick a folder", "/start/"), "/games/");
    // The folder rule answers titles containing "Pick"; with no matching rule the result is empty.
    EXPECT_EQ(DialogFolderBrowse(d, "Other", "/start/"), std::nullopt);
    r.events.push_back("end");
    // DialogEnd returns to the handler, which goes on running; the first result, 7, is the one
    // kept.
    DialogEnd(d, 7);
    DialogEnd(d, 8);  // a second end changes nothing
  });
  EXPECT_EQ(run.events, (std::vector<std::string>{"init", "command 11", "end"}));
  EXPECT_EQ(run.result, 7);
  ASSERT_EQ(responder.FolderBrowsers().size(), 2u);
  EXPECT_EQ(responder.FolderBrowsers()[0].startFolder, "/start/");
  EXPECT_NE(responder.FolderBrowsers()[0].owner, 0u);
}

TEST(Dialog, EscapeAndTheWindowCloseGiveCancelWithoutEnding) {
  ScriptedUiResponder responder;
  // This click serves to get into the command handler while the dialog is open.
  responder.AddClick({"", {kGo, 0, -1}});
  int cancels = 0;
  const DialogRun run = RunDialog(responder, [&](DialogHandle d, int id, DialogRun&) {
    if (id != kGo) {
      ++cancels;
      return;
    }
    QWidget* widget = DialogWidgetFind(d);
    ASSERT_NE(widget, nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers at once, so the cancel command re-enters this callback before the call
    // returns.
    QApplication::sendEvent(widget, &escape);
    EXPECT_FALSE(widget->close()) << "the close is refused and becomes a command";
    EXPECT_TRUE(widget->isVisible());
    DialogEnd(d, 3);
  });
  // Escape and the close each give one command 2, both inside the handler of command 11.
  EXPECT_EQ(run.events, (std::vector<std::string>{"init", "command 11", "command 2", "command 2"}));
  EXPECT_EQ(cancels, 2);
  EXPECT_EQ(run.result, 3);
}

// A click waiting for the progress bar is made inside the call that moves
// the bar far enough, before that call returns.
TEST(Dialog, ClickWaitingForProgressFallsInsideTheProgressCall) {
  ScriptedUiResponder responder;
  responder.AddClick({"", {kStart, 0, -1}});
  // This click waits until the bar reaches 500.
  responder.AddClick({"", {kGo, 0, 500}});
  const DialogRun run = RunDialog(responder, [](DialogHandle d, int id, DialogRun& r) {
    // The dialog is ended from within the Start handler, whose loop still finishes its steps.
    if (id == kGo) {
      DialogEnd(d, 1);
      return;
    }
    DialogProgressRangeSet(d, kBar, 0, 1000);
    for (int position : {0, 333, 666, 1000}) {
      // Let the click's timer run out before each step.
      QApplication::processEvents();
      DialogProgressPositionSet(d, kBar, position);
      r.events.push_back("set " + std::to_string(position));
    }
  });
  // 333 is below 500 and 666 is past it, so command 11 falls between "set 333" and "set 666".
  EXPECT_EQ(run.events, (std::vector<std::string>{"init", "command 20", "set 0", "set 333", "command 11", "set 666",
                                                  "set 1000"}));
}

}  // namespace
