/*
 * Runs the update dialog in-process with scripted clicks and answers, and checks what its controls
 * show while message boxes are open. InspectingResponder remembers the dialog when its clicks are
 * requested and records a DialogState at each box before answering it, so states[i] belongs to
 * Boxes()[i]. The test goes through the dialog twice on the same files, first declining the update
 * and then accepting it.
 */
#include "update/update_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/ui_responder.h"
#include "platform/window/window.h"
#include "tests/support/temp_dir.h"
#include "tests/update/archive_fixture.h"

namespace {

// The fields are filled by position from a braced list in AnswerMessageBox, so a new or moved
// field needs the same change there.
struct DialogState {
  bool folderEnabled, browseEnabled, executeEnabled, okVisible, okEnabled, progressVisible;
  int progress;
  std::string folder, title;
};

// Answers by rules and, at every box, takes a look at the dialog from the
// main thread.
class InspectingResponder : public ScriptedUiResponder {
 public:
  std::vector<DialogClick> DialogClicks(const DialogShownRequest& request) override {
    // Has to happen before the first box, because AnswerMessageBox queries the controls through
    // this handle.
    dialog = request.dialog;
    caption = request.caption;
    return ScriptedUiResponder::DialogClicks(request);
  }
  int AnswerMessageBox(const MessageBoxRequest& request) override {
    // The snapshot is taken before the box is answered, so it shows the dialog as it stands behind
    // the open box. The lambda works on this object and the local request by reference.
    WindowMainThreadCall([&] {
      states.push_back({DialogControlIsEnabled(dialog, kUpdateIdFolder), DialogControlIsEnabled(dialog, kUpdateIdBrowse),
                        DialogControlIsEnabled(dialog, kUpdateIdExecute), DialogControlIsVisible(dialog, kUpdateIdOk),
                        DialogControlIsEnabled(dialog, kUpdateIdOk), DialogControlIsVisible(dialog, kUpdateIdProgress),
                        DialogProgressPositionGet(dialog, kUpdateIdProgress),
                        DialogControlTextGet(dialog, kUpdateIdFolder), DialogControlTextGet(dialog, kUpdateIdTitle)});
      return 0;
    });
    return ScriptedUiResponder::AnswerMessageBox(request);
  }

  DialogHandle dialog = 0;
  std::string caption;
  std::vector<DialogState> states;
};

TEST(UpdateDialog, ExecuteAsksFirstThenLocksTheControlsAndShowsTheProgress) {
  TempDir dir;
  dir.WriteFile("install/game.ini", "old");
  dir.WriteFile("game.ini", "new");
  // The temporary directory is also the working directory and plays the update package, with the
  // install folder inside it. Both hold a game.ini, so the content tells whether the update ran.
  dir.WriteFile("UpDate.lst", "R\tgame.ini\n");
  dir.WriteFile("config/Morlo/FernmoorTovan.conf", "Directory=" + dir.path() + "/install\n");
  setenv("XDG_CONFIG_HOME", (dir.path() + "/config").c_str(), 1);
  const std::string folder = dir.path() + "/install/";
  const std::string title = Sjis("ＦｅｒｎｍｏｏｒTovan　アップデート");

  // Execute answered Cancel: nothing starts, and Cancel then ends at once.
  {
    InspectingResponder responder;
    responder.AddClick({"", {kUpdateIdExecute, 0, -1}});
    responder.AddClick({"", {kUpdateIdCancel, 20, -1}});
    responder.Answer(Sjis("アップデート確認"), IDCANCEL);
    ScopedUiResponder scoped(&responder);
    UpdateAppInitInstance();
    EXPECT_EQ(responder.caption, Sjis("「FernmoorTovan」　アップデート"));
    ASSERT_EQ(responder.BoxCount(), 1u);
    EXPECT_EQ(responder.Boxes()[0].owner, responder.dialog);
    EXPECT_EQ(responder.Boxes()[0].flags, MB_OKCANCEL);
    // Taken at the confirmation box: Execute has been pressed, but the controls are locked only
    // after the answer OK.
    const DialogState& s = responder.states[0];
    EXPECT_TRUE(s.folderEnabled && s.browseEnabled && s.executeEnabled);
    EXPECT_FALSE(s.okVisible || s.okEnabled || s.progressVisible);
    EXPECT_EQ(s.folder, folder);
    EXPECT_EQ(s.title, title);
    EXPECT_EQ(dir.ReadFile("install/game.ini"), "old");
  }
  // Execute answered OK: at the end box the controls are off and the bar full.
  {
    InspectingResponder responder;
    // No answer is scripted this time, and the confirmation box then counts as accepted. The
    // second box is the one at the end.
    responder.AddClick({"", {kUpdateIdExecute, 0, -1}});
    ScopedUiResponder scoped(&responder);
    UpdateAppInitInstance();
    ASSERT_EQ(responder.BoxCount(), 2u);
    EXPECT_EQ(responder.Boxes()[1].caption, Sjis("アップデート終了"));
    EXPECT_EQ(responder.Boxes()[1].owner, responder.dialog);
    const DialogState& s = responder.states[1];
    EXPECT_FALSE(s.folderEnabled || s.browseEnabled || s.executeEnabled);
    EXPECT_TRUE(s.progressVisible);
    EXPECT_EQ(s.progress, 1000);
    EXPECT_EQ(dir.ReadFile("install/game.ini"), "new");
  }
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
