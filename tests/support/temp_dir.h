// A fresh temporary directory for one test, removed with everything in it at
// the end; optionally made the working directory for the test's duration.
#pragma once

#include <string>

class TempDir {
 public:
  explicit TempDir(bool enter = true);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Creates a file (and its folders) below the directory; name is UTF-8 with '/'.
  void WriteFile(const std::string& name, const std::string& content) const;
  void MakeDir(const std::string& name) const;
  std::string ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};
