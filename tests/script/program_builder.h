// Builds the code, token table and pool of a small program readably, so that
// the interpreter can be run on programs made by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "script/script_types.h"

class ProgramBuilder {
 public:
  // Tokens; each returns its token index.
  uint32_t Command(const std::string& name) { return Add({kTokenCommand, Text(name), 0, 0}); }
  uint32_t Word(const std::string& text, int32_t target = -1) {
    uint32_t a = Text(text);
    return Add({kTokenWord, a, Int32(target), 0xFFFFFFFFu});
  }
  uint32_t NamedInteger(const std::string& name, int32_t value) {
    uint32_t a = Text(name);
    return Add({kTokenNamedInteger, a, Int32(value), 0});
  }
  uint32_t StringConstant(const std::string& text) { return Add({kTokenStringConstant, 0, Text(text), 0}); }
  uint32_t Int(int32_t value) { return Add({kTokenIntegerLiteral, 0, Int32(value), 0}); }
  uint32_t Str(const std::string& text) { return Add({kTokenStringLiteral, 0, Text(text), 0}); }
  uint32_t FlagName(const std::string& name) { return Add({kTokenFlagName, Text(name), 0, 0}); }
  uint32_t NamedString(const std::string& name) { return Add({kTokenNamedString, Text(name), 0, 0}); }
  // Indexed Flag/GlobalFlag and String/GlobalString; the index lives in the
  // kind-4 token indexToken (see Index()).
  uint32_t IndexedFlag(const std::string& name, uint32_t indexToken) {
    return Add({kTokenIndexedFlag, Text(name), 0, tokens_[indexToken].b});
  }
  uint32_t IndexedString(const std::string& name, uint32_t indexToken) {
    return Add({kTokenIndexedString, Text(name), 0, tokens_[indexToken].b});
  }
  uint32_t FlagAt(const std::string& name, int32_t index) { return IndexedFlag(name, Int(index)); }
  uint32_t StringAt(const std::string& name, int32_t index) { return IndexedString(name, Int(index)); }
  uint32_t Temporary() { return Add({kTokenTemporary, 0, slots_++, 0}); }
  uint32_t RawToken(ScriptToken token) { return Add(token); }

  // Instructions.
  ProgramBuilder& Bare(uint32_t token) {
    code_.push_back(token);
    return *this;
  }
  ProgramBuilder& Call(const std::string& name, std::initializer_list<uint32_t> args = {}) {
    return CallToken(Command(name), args);
  }
  ProgramBuilder& CallToken(uint32_t command, std::initializer_list<uint32_t> args = {}) {
    code_.push_back(command);
    code_.push_back(static_cast<uint32_t>(args.size()));
    code_.insert(code_.end(), args.begin(), args.end());
    return *this;
  }
  ProgramBuilder& Entry(uint32_t value) {
    code_.push_back(value);
    return *this;
  }
  // code index of the next instruction
  uint32_t Here() const { return static_cast<uint32_t>(code_.size()); }
  // Sets the u32 target of a word token.
  void SetTarget(uint32_t word, int32_t target) { std::memcpy(pool_.data() + tokens_[word].b, &target, 4); }

  // Gives the program to a frame (empty slots, cache empty as after a load).
  void LoadInto(ScriptFrame& frame, const std::string& name = "test.qzs") const {
    frame.name = name;
    frame.code = code_;
    frame.tokens = tokens_;
    frame.pool = pool_;
    frame.slots.assign(slots_, ScriptValue{});
    frame.pc = 0;
    frame.nextPc = 0;
  }

  const std::vector<uint32_t>& code() const { return code_; }

 private:
  uint32_t Add(ScriptToken token) {
    tokens_.push_back(token);
    return static_cast<uint32_t>(tokens_.size() - 1);
  }
  uint32_t Text(const std::string& text) {
    uint32_t offset = static_cast<uint32_t>(pool_.size());
    pool_.insert(pool_.end(), text.begin(), text.end());
    pool_.push_back(0);
    return offset;
  }
  uint32_t Int32(int32_t value) {
    uint32_t offset = static_cast<uint32_t>(pool_.size());
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    pool_.insert(pool_.end(), bytes, bytes + 4);
    return offset;
  }

  std::vector<uint32_t> code_;
  std::vector<ScriptToken> tokens_;
  std::vector<uint8_t> pool_;
  uint32_t slots_ = 0;
};
