/*
 * Tests a responder that answers message boxes, folder browsers, popup menus and save dialogs from
 * a tab-separated rule file, so that no person is needed. Load parses the rules, then the Answer
 * calls match a request against them and append the outcome to a record file, which the tests read
 * back. Rule and record files are UTF-8, while the requests carry CP932 text. The first test goes
 * through the environment variables and MessageBox; the others call the responder directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/toolkit_ui_responder.h"
#include "tests/support/temp_dir.h"

TEST(UiAnswerFile, AnswersByRulesAndRecordsEveryBox) {
  TempDir dir;
  // "確認" and "よろしいですか" in UTF-8 in the file; the engine asks in CP932.
  dir.WriteFile("answers.txt",
                "# comment\n"
                "\xE7\xA2\xBA\xE8\xAA\x8D\t\t Cancel, OK\n"
                "File Access Error\tSystem.dat\tRetry\n");
  // Both variables must be set before the install call, which takes the file paths from them.
  setenv(kUiAnswersVariable, (dir.path() + "/answers.txt").c_str(), 1);
  setenv(kUiRecordVariable, (dir.path() + "/boxes.txt").c_str(), 1);
  ASSERT_TRUE(UiResponderInstallFromEnvironment());
  // The rule's empty text field fits any text, and its answers are used from left to right: Cancel
  // for this box, OK for the next.
  EXPECT_EQ(MessageBox(0, "\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9", "\x8A\x6D\x94\x46", MB_OKCANCEL),
            IDCANCEL);
  EXPECT_EQ(MessageBox(0, "again", "\x8A\x6D\x94\x46", MB_OKCANCEL), IDOK);
  // The rule's text is a part of the box's text, not the whole of it.
  EXPECT_EQ(MessageBox(0, "filename:System.dat\nerrorcode:2", "File Access Error", MB_ABORTRETRYIGNORE), IDRETRY);
  // With no rule the box's default button answers, here the second one, No.
  EXPECT_EQ(MessageBox(0, "no rule", "Other", MB_YESNO | MB_DEFBUTTON2), IDNO);
  // A line holds caption, text, buttons and answer. The line break inside a text is written as a
  // backslash and n, so one box stays on one line.
  EXPECT_EQ(dir.ReadFile("boxes.txt"),
            "\xE7\xA2\xBA\xE8\xAA\x8D\t\xE3\x82\x88\xE3\x82\x8D\xE3\x81\x97\xE3\x81\x84\xE3\x81\xA7\xE3\x81\x99"
            "\xE3\x81\x8B\tOK Cancel\tCancel\n"
            "\xE7\xA2\xBA\xE8\xAA\x8D\tagain\tOK Cancel\tOK\n"
            "File Access Error\tfilename:System.dat\\nerrorcode:2\tAbort Retry Ignore\tRetry\n"
            "Other\tno rule\tYes No\tNo\n");
  // The variables and the installed responder outlive this test, so they are cleared for the tests
  // that follow.
  unsetenv(kUiAnswersVariable);
  unsetenv(kUiRecordVariable);
  UiResponderSet(nullptr);
}

// A rule whose answer is not a button of the box ends the run: a mistake in
// a test's rules must not pass as an answer.
TEST(UiAnswerFile, AnswerThatIsNotAButtonOfTheBoxIsRefused) {
  TempDir dir;
  dir.WriteFile("answers.txt", "File Access Error\t\tOK\n");
  AnswerFileUiResponder responder;
  ASSERT_TRUE(responder.Load(dir.path() + "/answers.txt", dir.path() + "/record.txt"));
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
  // child's record reaches this process through the file, which also shows that the refusal is
  // written before the exit.
  EXPECT_EXIT(responder.AnswerMessageBox({0, "filename:x", "File Access Error", MB_ABORTRETRYIGNORE}),
              ::testing::ExitedWithCode(kAnswerRefusedExitCode), "OK is not a button of the box");
  EXPECT_EQ(dir.ReadFile("record.txt"), "File Access Error\tfilename:x\tAbort Retry Ignore\trefused OK\n");
  // The same answer to a box that has the button is taken.
  EXPECT_EQ(responder.AnswerMessageBox({0, "x", "File Access Error", MB_OK}), IDOK);
}

TEST(UiAnswerFile, RejectsALineThatIsNotARule) {
  TempDir dir;
  dir.WriteFile("bad.txt", "caption only\n");
  AnswerFileUiResponder responder;
  std::string error;
  EXPECT_FALSE(responder.Load(dir.path() + "/bad.txt", dir.path() + "/r.txt", &error));
  EXPECT_NE(error.find(":1:"), std::string::npos);
  dir.WriteFile("bad2.txt", "a\tb\tMaybe\n");
  EXPECT_FALSE(responder.Load(dir.path() + "/bad2.txt", dir.path() + "/r.txt"));
  EXPECT_FALSE(responder.Load(dir.path() + "/missing.txt", dir.path() + "/r.txt"));
}

TEST(UiAnswerFile, DialogRulesAnswerTheFolderBrowserAndGiveClicks) {
  TempDir dir;
  // "フォルダ" in UTF-8 in the file.
  dir.WriteFile("answers.txt",
                "!folder\t\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\t/games/one\n"
                "!folder\tother\t\n"
                "!click\tSetup\t1002, 50, 333\n"
                "!click\t\t-1, 0\n");
  AnswerFileUiResponder responder;
  ASSERT_TRUE(responder.Load(dir.path() + "/answers.txt", dir.path() + "/record.txt"));
  // The rule's title is just the beginning of this one, so a partial title is enough to match.
  const std::string folderTitle = "\x83t\x83H\x83\x8B\x83_\x82\xCC\x91I\x91\xF0";  // フォルダの選択
  EXPECT_EQ(responder.AnswerFolderBrowser({0, folderTitle, "/start/"}), "/games/one");
  // An empty answer field means the browser is cancelled, the same result as having no rule.
  EXPECT_EQ(responder.AnswerFolderBrowser({0, "other title", "/s\\t/"}), std::nullopt);
  EXPECT_EQ(responder.AnswerFolderBrowser({0, "no rule", ""}), std::nullopt);
  // A backslash is doubled in the record, which keeps it distinct from an escaped line break.
  EXPECT_EQ(dir.ReadFile("record.txt"),
            "!folder\t\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80\xE3\x81\xAE\xE9\x81\xB8\xE6\x8A\x9E\t/start/\t"
            "/games/one\n"
            "!folder\tother title\t/s\\\\t/\tCancel\n"
            "!folder\tno rule\t\tCancel\n");

  // Flattens the clicks to id, delay and least progress so that whole lists can be compared.
  auto clicks = [&](const std::string& caption) {
    std::vector<std::vector<int>> out;
    for (const DialogClick& c : responder.DialogClicks({0, caption}))
      out.push_back({c.controlId, c.delayMs, c.progressAtLeast});
    return out;
  };
  // Both click rules apply, in file order, since an empty caption fits any dialog. A rule without
  // a third number gets -1 as its progress.
  EXPECT_EQ(clicks("Setup dialog"), (std::vector<std::vector<int>>{{1002, 50, 333}, {-1, 0, -1}}));
  EXPECT_EQ(clicks("Other"), (std::vector<std::vector<int>>{{-1, 0, -1}}));
}

TEST(UiAnswerFile, RejectsMalformedDialogRules) {
  TempDir dir;
  const char* lines[] = {
      "!click\tc\t5\n",         // no delay
      "!click\tc\t5, x\n",      // not a number
      "!click\tc\t5, -1\n",     // negative delay
      "!click\tc\t1, 2, 3, 4\n",
      "!folder\tonly a title\n",
      "!press\ta\tb\n",         // unknown kind
  };
  for (const char* line : lines) {
    dir.WriteFile("bad.txt", line);
    AnswerFileUiResponder responder;
    std::string error;
    EXPECT_FALSE(responder.Load(dir.path() + "/bad.txt", dir.path() + "/r.txt", &error)) << line;
    EXPECT_NE(error.find(":1:"), std::string::npos) << line;
  }
}

TEST(UiAnswerFile, MenuAndSaveFileRulesAreUsedOnceEachInOrder) {
  TempDir dir;
  // "通常" in UTF-8 in the file.
  dir.WriteFile("answers.txt",
                "@menu\t\xE9\x80\x9A\xE5\xB8\xB8\n"
                "@menu\t#40010\n"
                "@menu\t\n"
                "@savefile\t/tmp/out.txt\n"
                "@savefile\t\n");
  AnswerFileUiResponder responder;
  ASSERT_TRUE(responder.Load(dir.path() + "/answers.txt", dir.path() + "/record.txt"));
  PopupMenuRequest menu;
  PopupMenuItem group;
  group.text = "group";
  group.popup = true;
  PopupMenuItem normal;
  normal.id = 40013;
  normal.text = "\x92\xCA\x8F\xED";  // 通常
  group.children.push_back(normal);
  PopupMenuItem quit;
  quit.id = 40010;
  quit.text = "quit";
  menu.items = {group, quit};
  // The first rule names the item by its text; the second uses # and the item's id.
  EXPECT_EQ(responder.AnswerPopupMenu(menu), 40013u);  // found inside the submenu
  EXPECT_EQ(responder.AnswerPopupMenu(menu), 40010u);
  EXPECT_EQ(responder.AnswerPopupMenu(menu), 0u);  // dismissed
  EXPECT_EQ(responder.AnswerPopupMenu(menu), 0u);  // no rule left
  std::string path;
  EXPECT_TRUE(responder.AnswerSaveFileDialog({0, "title", "name", 0}, path));
  EXPECT_EQ(path, "/tmp/out.txt");
  // The empty path in the second rule cancels the dialog; the call after it finds no rule left and
  // gives the same result.
  EXPECT_FALSE(responder.AnswerSaveFileDialog({0, "title", "name", 0}, path));
  EXPECT_FALSE(responder.AnswerSaveFileDialog({0, "title", "name", 0}, path));
  // A dismissed menu is recorded as id 0 with an empty text, whether a rule said so or none was
  // left.
  EXPECT_EQ(dir.ReadFile("record.txt"),
            "@menu\t40013\t\xE9\x80\x9A\xE5\xB8\xB8\n@menu\t40010\tquit\n@menu\t0\t\n@menu\t0\t\n"
            "@savefile\ttitle\t/tmp/out.txt\n@savefile\ttitle\t\n@savefile\ttitle\t\n");
}
