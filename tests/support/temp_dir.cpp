/*
 * Makes a uniquely named directory, enters it if asked, and resolves the names given to its file
 * methods against its full path, so they work from any working directory.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir(bool enter) {
  // mkdtemp replaces the six X in place, so pattern then holds the real name.
  std::string pattern = (fs::temp_directory_path() / "fernmoor-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (enter) {
    previous_ = fs::current_path().string();
    fs::current_path(path_);
  }
}

TempDir::~TempDir() {
  // Passing ec keeps the calls below from throwing file system errors out of the destructor.
  std::error_code ec;
  if (!previous_.empty()) fs::current_path(previous_, ec);
  // Gives the owner's rights back if a test took them from the directory, as its entries could not
  // be removed without them.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::WriteFile(const std::string& name, const std::string& content) const {
  fs::path p = fs::path(path_) / name;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << content;
}

void TempDir::MakeDir(const std::string& name) const { fs::create_directories(fs::path(path_) / name); }

std::string TempDir::ReadFile(const std::string& name) const {
  std::ifstream in(fs::path(path_) / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }
