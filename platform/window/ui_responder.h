// The UI responder: the one place that answers what the program asks of the
// player in boxes. The window system installs a responder that shows real
// boxes; tests install a scripted one that answers by rule and records every
// request; with none installed the standard-error responder is used.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/message_box.h"

struct MessageBoxRequest {
  WindowHandle owner = 0;
  std::string text;     // CP932
  std::string caption;  // CP932
  uint32_t flags = 0;
};

class UiResponder {
 public:
  virtual ~UiResponder() = default;
  virtual int AnswerMessageBox(const MessageBoxRequest& request) = 0;
};

// Installs a responder (none = the standard-error responder) and returns the
// previous one. The caller keeps ownership.
UiResponder* UiResponderSet(UiResponder* responder);
UiResponder& UiResponderCurrent();

// Until the window system provides real boxes this is the default: it writes
// the box to standard error (as UTF-8) and answers with its default button.
class StderrUiResponder : public UiResponder {
 public:
  int AnswerMessageBox(const MessageBoxRequest& request) override;
};

// Answers boxes by rules and records every request; safe to call from any thread.
// A rule matches when its caption (and text, when given) occurs in the box;
// the first matching rule gives its next answer. A box no
// rule answers gets its default button.
class ScriptedUiResponder : public UiResponder {
 public:
  struct Rule {
    std::string captionContains;  // CP932; empty matches every caption
    std::string textContains;     // CP932; empty matches every text
    std::vector<int> answers;     // consumed in order; the last one repeats
  };

  void AddRule(Rule rule);
  // Shorthand: every box whose caption contains caption is answered with answer.
  void Answer(const std::string& captionContains, int answer);

  int AnswerMessageBox(const MessageBoxRequest& request) override;

  std::vector<MessageBoxRequest> Boxes() const;
  size_t BoxCount() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<size_t> used_;
  std::vector<MessageBoxRequest> boxes_;
};

// Installs a responder for the life of a scope.
class ScopedUiResponder {
 public:
  explicit ScopedUiResponder(UiResponder* responder) : previous_(UiResponderSet(responder)) {}
  ~ScopedUiResponder() { UiResponderSet(previous_); }
  ScopedUiResponder(const ScopedUiResponder&) = delete;
  ScopedUiResponder& operator=(const ScopedUiResponder&) = delete;

 private:
  UiResponder* previous_;
};
