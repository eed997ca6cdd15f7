// The README's description of the repository stays true of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(Readme, LayoutListsOnlyFoldersThatExist) {
  const std::filesystem::path root = FERNMOOR_SOURCE_DIR;
  std::ifstream in(root / "README.md");
  ASSERT_TRUE(in);
  bool inLayout = false;
  int folders = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) inLayout = line == "## Layout";
    // Layout rows: four spaces, the folder with its slash, then what it holds.
    if (!inLayout || line.rfind("    ", 0) != 0) continue;
    std::istringstream words(line);
    std::string folder;
    words >> folder;
    if (folder.empty() || folder.back() != '/') continue;
    ++folders;
    EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
  }
  EXPECT_GT(folders, 5);
}

}  // namespace
