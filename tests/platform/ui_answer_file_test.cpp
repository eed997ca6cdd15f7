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
  setenv(kUiAnswersVariable, (dir.path() + "/answers.txt").c_str(), 1);
  setenv(kUiRecordVariable, (dir.path() + "/boxes.txt").c_str(), 1);
  ASSERT_TRUE(UiResponderInstallFromEnvironment());
  EXPECT_EQ(MessageBox(0, "\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9", "\x8A\x6D\x94\x46", MB_OKCANCEL),
            IDCANCEL);
  EXPECT_EQ(MessageBox(0, "again", "\x8A\x6D\x94\x46", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBox(0, "filename:System.dat\nerrorcode:2", "File Access Error", MB_ABORTRETRYIGNORE), IDRETRY);
  EXPECT_EQ(MessageBox(0, "no rule", "Other", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(dir.ReadFile("boxes.txt"),
            "\xE7\xA2\xBA\xE8\xAA\x8D\t\xE3\x82\x88\xE3\x82\x8D\xE3\x81\x97\xE3\x81\x84\xE3\x81\xA7\xE3\x81\x99"
            "\xE3\x81\x8B\tOK Cancel\tCancel\n"
            "\xE7\xA2\xBA\xE8\xAA\x8D\tagain\tOK Cancel\tOK\n"
            "File Access Error\tfilename:System.dat\\nerrorcode:2\tAbort Retry Ignore\tRetry\n"
            "Other\tno rule\tYes No\tNo\n");
  unsetenv(kUiAnswersVariable);
  unsetenv(kUiRecordVariable);
  UiResponderSet(nullptr);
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
