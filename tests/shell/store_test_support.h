// Common ground of the store tests: a fresh folder as working directory, the
// virtual clock, boxes answered by a script that can act before it answers,
// Abort recorded instead of ending the process, and a disk that fills up.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/clock.h"
#include "platform/window/ui_responder.h"
#include "shell/store_file_access.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"


// Answers boxes in order from a list of steps (the last one repeats), running
// each step's action first; records every box with the clock at that moment.
class BoxScript : public UiResponder {
 public:
  struct Step {
    int answer;
    std::function<void()> before;
  };
  struct Seen {
    MessageBoxRequest request;
    uint32_t clockMs;
  };

  explicit BoxScript(std::vector<Step> steps = {}) : steps_(std::move(steps)) {}

  int AnswerMessageBox(const MessageBoxRequest& request) override {
    seen_.push_back({request, ClockMs()});
    if (steps_.empty()) {
      ADD_FAILURE() << "unexpected box: " << request.caption;
      return IDCANCEL;
    }
    const Step& step = steps_[std::min(seen_.size(), steps_.size()) - 1];
    if (step.before) step.before();
    return step.answer;
  }

  const std::vector<Seen>& seen() const { return seen_; }

 private:
  std::vector<Step> steps_;
  std::vector<Seen> seen_;
};

inline int gAbortCount = 0;
inline void AbortRecorded() { ++gAbortCount; }

constexpr uint32_t kClockStart = 50000;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClockUseVirtual(kClockStart);
    gAbortCount = 0;
    previousAbort_ = StoreFileAbortHookSet(AbortRecorded);
  }
  void TearDown() override {
    StoreFileAbortHookSet(previousAbort_);
    ClockUseReal();
  }

  // Answers every box from script for the rest of the test.
  void UseBoxes(BoxScript& script) {
    responder_.reset();
    responder_ = std::make_unique<ScopedUiResponder>(&script);
  }

  std::vector<uint8_t> FileBytes(const std::string& name) const {
    std::string s = dir_.ReadFile(name);
    return {s.begin(), s.end()};
  }
  void FileWrite(const std::string& name, const std::vector<uint8_t>& bytes) const {
    dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  // Entries of the folder, so that no temporary file is left behind.
  std::vector<std::string> FolderEntries(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir_.path() + "/" + sub))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  BoxScript noBoxes_;  // fails the test on any box
  std::unique_ptr<ScopedUiResponder> responder_ = std::make_unique<ScopedUiResponder>(&noBoxes_);

 private:
  StoreFileAbortHook previousAbort_ = nullptr;
};

// Little-endian building blocks for fixtures.
inline void PutU32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  if (out.size() < offset + 4) out.resize(offset + 4, 0);
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void AppendU32(std::vector<uint8_t>& out, uint32_t value) { PutU32(out, out.size(), value); }
inline void AppendText(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
inline uint32_t GetU32(const std::vector<uint8_t>& in, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in.at(offset + i)) << (8 * i);
  return v;
}
