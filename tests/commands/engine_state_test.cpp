// The engine-state section of a save file: the bytes written from a known
// engine read back by a reader of the test's own, the round trip through
// parse and apply, and damaged sections refused before the engine changes.
#include "commands/engine_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/sound_channel_table.h"
#include "audio/sound_system.h"
#include "graphics/image_load.h"
#include "script/flow_commands.h"
#include "tests/audio/ogg_encode.h"
#include "tests/commands/layer_commands_fixture.h"
#include "tests/commands/manual_sound.h"

namespace {

namespace F = EngineStateField;
using Bytes = std::vector<uint8_t>;

// A lead that is not zero tells positions counted from the start of the file from positions
// counted from the start of the section. The flag block, for example, has to be recorded at 100 +
// 332 = 432, not at 332.
constexpr size_t kLead = 100;  // bytes of the save file before the section

// The test's own reader of a save file.
struct Reader {
  // A reference, not a copy: a Reader made once also sees what is later written into the same
  // vector. OptionalBlocksAreZeroPairsWhenAbsent relies on this when it cuts the file back and
  // writes a second section.
  const Bytes& file;
  // Puts four bytes together, low byte first: 4C 01 00 00 gives 0x14C = 332. The position has 64
  // bits, so adding 4 to a 32-bit position taken from the file cannot wrap round.
  uint32_t U32(uint64_t position) const {
    EXPECT_LE(position + 4, file.size());
    // EXPECT_LE only records the failure and goes on, so this return is what keeps a wrong
    // position from reading outside the vector.
    if (position + 4 > file.size()) return 0;
    // Just the top byte needs the cast: shifted by 24 as a plain int, a byte of 0x80 or more would
    // reach the sign bit.
    return file[position] | file[position + 1] << 8 | file[position + 2] << 16 | static_cast<uint32_t>(file[position + 3]) << 24;
  }
  int32_t I32(uint64_t position) const { return static_cast<int32_t>(U32(position)); }
  // length bytes at position, which must lie in the file.
  std::string Span(uint64_t position, uint64_t length) const {
    EXPECT_LE(position + length, file.size());
    // As in U32, a span outside the file counts as a failure and gives an empty string, so the
    // comparison in the caller fails too instead of reading past the end.
    if (position + length > file.size()) return {};
    return std::string(file.begin() + static_cast<ptrdiff_t>(position),
                       file.begin() + static_cast<ptrdiff_t>(position + length));
  }
  // A name block of the header: its bytes with the NUL.
  std::string Name(uint64_t header, uint32_t field) const { return Span(U32(header + field), U32(header + field + 4)); }
};

// String elements and string slots are stored with two zeros after the text, names with one. So
// "ab" as a String element takes 4 bytes, while "a.wav" as a name takes 6.
std::string Nul(const std::string& text, size_t zeros = 1) { return text + std::string(zeros, '\0'); }

// A script whose program has temporaries (three slots).
constexpr char kScript[] =
    "Flag[1] = 1\n"
    "String[5] = \"x\"\n"
    "Flag[4] = (Flag[1] + 2) * (Flag[2] + 3)\n"
    "Wait(10)\n"
    "Flag[3] = 3\n";

// Each test brings the engine into a known state, writes the section with FileWrite, changes the
// engine or the bytes, and then calls Parse, which fills an EngineStateImage, and
// EngineStateApply, which moves that image into the engine. Tests about refused sections stop
// after Parse.
class EngineStateTest : public LayerCommandsTest {
 protected:
  void SetUp() override {
    LayerCommandsTest::SetUp();
    ManualSoundStart();
    // Starts each test with an empty list, as SoundsComeBackNamedAndOnlyLoopsThatPlayedPlayAgain
    // puts an id into these settings.
    gAppSettings->gSilencedSoundIds.clear();
    WritePicture("p.bmp", SolidBmp(8, 6, 0x336699));
    WritePicture("q.bmp", SolidBmp(4, 4, 0x996633));
    WritePicture("snow.bmp", SolidBmp(4, 4, 0xFFFFFF));
    Write("a.wav", LevelWave(8000, 3000));
    Write("b.wav", LevelWave(8000, 3000));
    Write("start.qzs", kScript);
    Write("next.qzs", "Flag[9] = 9 Wait(5)");
  }
  void TearDown() override {
    // The sound goes first, while the engine that the base class set up is still there to be
    // passed.
    ManualSoundStop(engine());
    LayerCommandsTest::TearDown();
  }

  // Gives null when the table has no sound of this id, which the tests use to check that a sound
  // is gone. The lock covers the lookup only, not the later use of the pointer.
  SoundObject* Sound(int32_t id) {
    std::lock_guard lock(gSoundLock);
    return SoundChannelTableFind(engine().soundChannels, id);
  }
  // Takes gSoundLock just to add the entry; Load and Play run after it is released. The sound is
  // playing when this returns, so a test that wants another state has to change it afterwards.
  SoundObject* SoundMake(int32_t id, const std::string& name, bool loop) {
    SoundObject* s;
    {
      std::lock_guard lock(gSoundLock);
      s = SoundChannelTableCreate(engine().soundChannels, id);
    }
    s->Load(name);
    s->Play(loop);
    return s;
  }
  // Creates the layer under gScreenLock and loads the picture after releasing it, so reading the
  // file does not hold the lock.
  GraphicLayer* LayerMake(int32_t n, const std::string& picture) {
    GraphicLayer* layer;
    {
      std::lock_guard lock(gScreenLock);
      layer = GraphicLayerCreate(List(), n);
    }
    GraphicLayerLoadFile(*layer, picture);
    return layer;
  }
  // Loading puts the new frame on top of those already there, so the order of calls is the order
  // of the stack. StateBuild loads next.qzs first to have it at the bottom.
  ScriptFrame& FrameMake(const std::string& name) {
    ScriptLoad(engine(), name);
    return *engine().topFrame;
  }

  // A known engine: every item the section holds set to a value of its own.
  void StateBuild() {
    ScriptEngine& e = engine();
    AppSettings& s = *gAppSettings;
    e.Flag[0] = 5;
    e.Flag[70] = 70;
    // The first, one middle and the last index are set, so a block that is shifted or too short
    // shows up at one of its ends.
    e.Flag[kFlagCount - 1] = -7;
    e.String[1] = "ab";
    // An element with an empty text is not the same as one without a text. Element 2 is set to ""
    // while element 3 is left unset, and the byte test and the round trip both check that the two
    // stay apart.
    e.String[2] = "";
    e.String[kStringCount - 1] = "last";
    SoundMake(7, "a.wav", true);
    SoundObject* once = SoundMake(8, "b.wav", false);
    {
      std::lock_guard lock(gSoundLock);
      once->deleteWhenFinished = true;  // a sound that goes is not saved
    }
    GraphicLayer* layer = LayerMake(12, "p.bmp");
    {
      std::lock_guard lock(gScreenLock);
      // The fraction is there on purpose: the record holds whole numbers, so 3.7 is stored as 3
      // and comes back as 3.0.
      layer->x = 3.7;
      layer->y = -2.0;
      layer->visible = 1;
      // An animation of the layer's own picture, standing at its second frame.
      auto sprite = std::make_unique<Sprite>();
      SpriteSetFrames(*sprite, &layer->image, 1, 2, 2, 1,
                      std::vector<FrameItem>{{0, 0, 4, 3, 50, 0, 0, 0}, {4, 3, 4, 3, 50, 0, 0, 0}});
      sprite->kind = kSpriteLayerFrame;
      // Standing at the second frame with 17 left differs from a freshly started animation, so a
      // load that merely started the sprite again would fail the round trip.
      sprite->frameIndex = 1;
      sprite->timeLeft = 17;
      // The sprite has to be complete before this line, since the move leaves the local pointer
      // empty.
      GraphicLayerSpriteAdd(*layer, std::move(sprite));
    }
    // Layer 12 already exists here, and the round trip expects both the number and the pointer to
    // this layer to come back.
    TextWindowSelect(e, 12);
    e.cdTrack = 3;
    e.cdPlayMode = 1;

    ScriptFrame& bottom = FrameMake("next.qzs");
    bottom.pc = 0;
    bottom.skipKind = 0;
    ScriptFrame& top = FrameMake("start.qzs");
    // The lines below write slots 0 and 1, so there must be two at least. A failing ASSERT returns
    // from StateBuild only, and the test that called it runs on.
    ASSERT_GE(top.slots.size(), 2u);
    top.slots[0].type = kValueInteger;
    top.slots[0].integer = -12345;
    top.slots[1].type = kValueString;
    top.slots[1].string = "slot text";
    // pc and nextPc get different values so that two exchanged fields cannot pass for right ones;
    // the same goes for the pairs of numbers further down.
    top.pc = 3;
    top.nextPc = 5;
    top.pendingTarget = 1;
    top.pendingFlag = 1;
    top.skipKind = 1;
    top.subMenuEnabled = 1;
    top.selectIdSet = 1;
    top.selectId = 42;
    // In this program code[0] is the value Flag[1], code[1] the command and code[2] its argument
    // count. The check makes sure that the next line changes a command's token and not a value's.
    ASSERT_EQ(top.tokens[top.code[1]].kind, kTokenCommand);
    top.tokens[top.code[1]].c = 9;  // a command row looked up already

    e.selectTransition[0] = 5;
    e.selectTransition[1] = 700;
    e.selectFunctionBits = 0x1F;
    e.mouseSelectFunctionBits = 0x2A;
    s.gSaveMenuEnabled = 1;
    s.gLoadMenuEnabled = 0;
    // Each word holds 100 plus its index, so the byte test can tell which word landed where: a 102
    // at header offset 304 can only be word 2.
    for (int i = 0; i < kSelectLayoutWords; ++i) s.gSelectLayout[static_cast<size_t>(i)] = 100 + i;
    {
      Image loaded;
      // The file is read into a local image before gScreenLock is taken, so the lock covers just
      // the swap and the fields that go with the picture.
      ImageLoadFile(loaded, "snow.bmp");
      std::lock_guard lock(gScreenLock);
      ImageContentSwap(gParticleImage, loaded);
      gParticleArea = WindowRect{1, 2, 300, 400};
      gParticleKind = kParticleSnow;
      gParticleLayers.fill(-1);
      gParticleLayers[0] = 12;
      // The header keeps ten layer numbers from offset 104 on. Entries 0 and 9 land at 104 and
      // 140, the two ends, and -1 marks the unused ones between them.
      gParticleLayers[9] = 19;
      gParticleInterval = 33;
      gParticleCountdown = 11;
      // The wind is not part of what a load restores: the round trip changes it to -3 and expects
      // -3 to stay.
      gParticleWind = 2;
    }
    const uint32_t now = ClockMs();
    // Zero stands for a timer that was never started. Such timers are written like the others, so
    // timers 1 to 14 cover that case.
    s.gTimers.fill(0);
    s.gTimers[0] = now - 500;
    // Should the clock stand below 70000, this wraps round, which does no harm: start minus now is
    // still -70000 in 32-bit arithmetic.
    s.gTimers[15] = now - 70000;
    gReactionTime = 321;
    // A save made while drawing is held comes back as restoredWhileDrawingStopped = 1 after the
    // load.
    gGameWindow->drawingStopped = 1;
    e.currentVoiceNames = "v1.wav\tv2.wav";
    e.keyWaitIconShown = 1;
    e.keyWaitIconNumber = 4;
    s.gNormalCursorName = "n.cur";
    s.gSelectCursorName = "";
  }

  // A save file of kLead bytes and the section after them.
  Bytes FileWrite() {
    // The writer appends behind these bytes. The byte test compares them again afterwards to see
    // that nothing before the section was touched.
    Bytes file(kLead, 0xEE);
    EXPECT_TRUE(EngineStateWrite(engine(), file));
    return file;
  }
  bool Parse(const Bytes& file, EngineStateImage& image, size_t size = 0) {
    // A size of 0 stands for the rest of the file after the lead, so this helper cannot be used to
    // parse a section of no bytes.
    const size_t sectionSize = size != 0 ? size : file.size() - kLead;
    return EngineStateParse(engine(), file, kLead, static_cast<uint32_t>(sectionSize), image);
  }
  // Runs the frames the engine has on a game thread to their end.
  void RunRestored() {
    // ScriptRun works on a thread of its own under the engine lock, while the calling thread goes
    // on processing window messages. A plain join here would leave those messages waiting for as
    // long as the script runs.
    std::atomic<bool> done{false};
    std::thread game([&] {
      EngineLockHold hold;
      ScriptRun(engine());
      done = true;
    });
    while (!done) {
      WindowMessagesProcess();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Still needed after done is set: destroying a std::thread that was not joined ends the
    // program.
    game.join();
  }
  // Follows the links from the bottom frame upwards, so it also shows that the frames are linked
  // in that direction. An empty stack gives 0.
  int32_t FrameCount() {
    int32_t count = 0;
    for (const ScriptFrame* f = engine().bottomFrame; f != nullptr; f = f->above) ++count;
    return count;
  }
};

// ---- the bytes ----

TEST_F(EngineStateTest, SectionBytesReadBackFieldByField) {
  StateBuild();
  const ScriptFrame& top = *engine().topFrame;
  const Bytes file = FileWrite();
  const Reader r{file};
  const uint64_t h = kLead;  // the section starts behind the bytes already in the file
  EXPECT_EQ(std::string(file.begin(), file.begin() + kLead), std::string(kLead, '\xEE'));

  // From here on the test walks the section in the order of its blocks and checks that each one
  // begins where the one before it ends, so a gap or an overlap fails even when the values are
  // right.
  EXPECT_EQ(r.U32(h + 0), 332u);
  EXPECT_EQ(r.U32(h + 4), 0u);
  EXPECT_EQ(r.I32(h + 8), 12);
  EXPECT_EQ(r.U32(h + 12), 3u);
  EXPECT_EQ(r.U32(h + 16), 1u);

  // Flag block right behind the header.
  const uint32_t flags = r.U32(h + 20);
  EXPECT_EQ(flags, h + 332);
  // One 4-byte number for each of the 65536 flags: 65536 * 4 = 262144.
  EXPECT_EQ(r.U32(h + 24), 262144u);
  EXPECT_EQ(r.I32(flags), 5);
  EXPECT_EQ(r.I32(flags + 4 * 70), 70);
  EXPECT_EQ(r.I32(flags + 4 * 65535), -7);

  // String texts in index order, then the index: null and empty apart.
  const uint32_t index = r.U32(h + 272);
  // The index has 8 bytes for each of the 65536 elements, a position and a length: 65536 * 8 =
  // 524288.
  EXPECT_EQ(r.U32(h + 276), 524288u);
  const uint32_t texts = flags + 262144;
  // The three texts take 4, 2 and 6 bytes, zeros included, so they begin at texts, texts + 4 and
  // texts + 6, and the index follows at texts + 12.
  EXPECT_EQ(r.U32(index + 8 * 1), texts);
  EXPECT_EQ(r.U32(index + 8 * 1 + 4), 4u);
  EXPECT_EQ(r.Span(texts, 4), Nul("ab", 2));
  EXPECT_EQ(r.U32(index + 8 * 2), texts + 4);
  EXPECT_EQ(r.U32(index + 8 * 2 + 4), 2u);
  EXPECT_EQ(r.Span(texts + 4, 2), std::string(2, '\0'));
  // An element without a text has position and length 0, while the empty text of element 2 has a
  // real position and a length of 2.
  EXPECT_EQ(r.U32(index + 8 * 3), 0u);
  EXPECT_EQ(r.U32(index + 8 * 3 + 4), 0u);
  EXPECT_EQ(r.U32(index + 8 * 65535), texts + 6);
  EXPECT_EQ(r.Span(texts + 6, 6), Nul("last", 2));
  EXPECT_EQ(index, texts + 12);

  // One sound record: the one that goes at its end is left out.
  const uint32_t sound = r.U32(h + 28);
  EXPECT_EQ(sound, index + 524288);
  EXPECT_EQ(r.U32(h + 32), 1u);
  EXPECT_EQ(r.U32(sound), 32u);
  EXPECT_EQ(r.U32(sound + 8), 7u);
  EXPECT_EQ(r.Span(sound + 12, 4), std::string("\x01\x01\x00\x00", 4));  // playing, loop, not a stream
  EXPECT_EQ(r.U32(sound + 16), sound + 32);
  EXPECT_EQ(r.Span(r.U32(sound + 16), r.U32(sound + 20)), Nul("a.wav"));
  EXPECT_EQ(r.U32(sound + 24), 1000u);
  EXPECT_EQ(r.U32(sound + 28), 0u);
  // The field at offset 4 of a record gives the position of the next one: 32 bytes of record and
  // the 6 bytes of "a.wav" with its NUL.
  EXPECT_EQ(r.U32(sound + 4), sound + 32 + 6);

  // The layer block, positions absolute.
  const uint32_t layer = r.U32(h + 36);
  // The last sound's next position is also where the layer block begins, so the chain runs on into
  // the following block without a gap.
  EXPECT_EQ(layer, r.U32(sound + 4));
  EXPECT_EQ(r.U32(h + 40), 1u);
  EXPECT_EQ(r.U32(layer), 280u);
  EXPECT_EQ(r.I32(layer + 8), 12);
  EXPECT_EQ(r.I32(layer + 32), 3);
  EXPECT_EQ(r.I32(layer + 36), -2);
  EXPECT_EQ(r.Span(r.U32(layer + 92), r.U32(layer + 96)), Nul("p.bmp"));
  EXPECT_EQ(r.U32(layer + 92), layer + 280);

  // Two frames, the bottom one first, each followed by its data.
  const uint32_t bottom = r.U32(h + 44);
  EXPECT_EQ(bottom, r.U32(layer + 4));
  EXPECT_EQ(r.U32(h + 48), 2u);
  EXPECT_EQ(r.U32(bottom), 80u);
  EXPECT_EQ(r.Span(r.U32(bottom + 8), r.U32(bottom + 12)), Nul("next.qzs"));
  const uint32_t f = r.U32(bottom + 4);
  EXPECT_EQ(r.U32(f), 80u);
  EXPECT_EQ(r.U32(f + 8), f + 80);
  EXPECT_EQ(r.Span(r.U32(f + 8), r.U32(f + 12)), Nul("start.qzs"));
  const uint32_t code = r.U32(f + 16);
  // The name follows the 80 bytes of the record and takes 10 bytes, "start.qzs" and its NUL, so
  // the code begins at f + 90.
  EXPECT_EQ(code, f + 80 + 10);
  // ASSERT and not EXPECT, because the loop below indexes both sides by this count; the tokens and
  // the slots are guarded in the same way.
  ASSERT_EQ(r.U32(f + 20), top.code.size());
  for (size_t i = 0; i < top.code.size(); ++i) EXPECT_EQ(r.U32(code + 4 * i), top.code[i]);
  const uint32_t tokens = r.U32(f + 24);
  EXPECT_EQ(tokens, code + 4 * top.code.size());
  ASSERT_EQ(r.U32(f + 28), top.tokens.size());
  for (size_t i = 0; i < top.tokens.size(); ++i) {
    const ScriptToken& t = top.tokens[i];
    EXPECT_EQ(r.U32(tokens + 16 * i), t.kind);
    EXPECT_EQ(r.U32(tokens + 16 * i + 4), t.a);
    EXPECT_EQ(r.U32(tokens + 16 * i + 8), t.b);
    EXPECT_EQ(r.U32(tokens + 16 * i + 12), t.c);  // as it stands; the reader clears it
  }
  const uint32_t pool = r.U32(f + 32);
  // A token takes 16 bytes, four numbers of 4, so the pool begins after 16 times the token count.
  EXPECT_EQ(pool, tokens + 16 * top.tokens.size());
  EXPECT_EQ(r.Span(pool, r.U32(f + 36)), std::string(top.pool.begin(), top.pool.end()));
  EXPECT_EQ(r.I32(f + 40), 3);
  EXPECT_EQ(r.I32(f + 44), 5);
  EXPECT_EQ(r.I32(f + 48), 1);
  EXPECT_EQ(r.U32(f + 52), 1u);
  EXPECT_EQ(r.I32(f + 56), 1);
  EXPECT_EQ(r.U32(f + 60), 1u);
  EXPECT_EQ(r.U32(f + 72), 1u);
  EXPECT_EQ(r.I32(f + 76), 42);
  // The string slot's text before the slot records: {1, value, 0}, {2, position, length}, {0, 0, 0}.
  const uint32_t slotText = pool + static_cast<uint32_t>(top.pool.size());
  // Nine characters and two zeros make the 11 bytes by which the slot records lie behind the text.
  EXPECT_EQ(r.Span(slotText, 11), Nul("slot text", 2));
  const uint32_t slots = r.U32(f + 64);
  EXPECT_EQ(slots, slotText + 11);
  ASSERT_EQ(r.U32(f + 68), top.slots.size());
  EXPECT_EQ(r.U32(slots), 1u);
  EXPECT_EQ(r.I32(slots + 4), -12345);
  EXPECT_EQ(r.U32(slots + 8), 0u);
  EXPECT_EQ(r.U32(slots + 12), 2u);
  EXPECT_EQ(r.U32(slots + 16), slotText);
  EXPECT_EQ(r.U32(slots + 20), 11u);
  // A slot that was never given a value is twelve zero bytes, so the stored slot count still
  // matches the number of temporaries the program needs.
  for (size_t i = 2; i < top.slots.size(); ++i) EXPECT_EQ(r.Span(slots + 12 * i, 12), std::string(12, '\0'));
  const uint32_t names = r.U32(f + 4);
  // With no frame above it, the top frame's next position is the end of the frames, which is where
  // the name blocks of the header begin.
  EXPECT_EQ(names, slots + 12 * top.slots.size());

  // The settings of the header and their name blocks, after the frames.
  EXPECT_EQ(r.U32(h + 52), 1u);
  EXPECT_EQ(r.U32(h + 56), 0u);
  EXPECT_EQ(r.U32(h + 60), 0u);
  EXPECT_EQ(r.U32(h + 64), 0u);
  EXPECT_EQ(r.I32(h + 68), 5);
  EXPECT_EQ(r.I32(h + 72), 700);
  EXPECT_EQ(r.U32(h + 76), names);
  EXPECT_EQ(r.Name(h, 76), Nul("snow.bmp"));
  EXPECT_EQ(r.I32(h + 84), 1);
  EXPECT_EQ(r.I32(h + 88), 2);
  EXPECT_EQ(r.I32(h + 92), 300);
  EXPECT_EQ(r.I32(h + 96), 400);
  EXPECT_EQ(r.I32(h + 100), 1);
  EXPECT_EQ(r.I32(h + 104), 12);
  EXPECT_EQ(r.I32(h + 108), -1);
  EXPECT_EQ(r.I32(h + 140), 19);
  EXPECT_EQ(r.I32(h + 144), 33);
  EXPECT_EQ(r.I32(h + 148), 11);
  // gSelectLayout in three places: colours, placement, taken colours.
  EXPECT_EQ(r.I32(h + 152), 100);
  EXPECT_EQ(r.I32(h + 156), 101);
  // Words 4 to 11 lie together from offset 160 on, while words 2 and 3 are kept far behind them,
  // at 304 and 308.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.I32(h + 160 + 4 * i), 104 + i);
  EXPECT_EQ(r.I32(h + 304), 102);
  EXPECT_EQ(r.I32(h + 308), 103);
  EXPECT_EQ(r.U32(h + 192), 0x1Fu);
  EXPECT_EQ(r.U32(h + 196), 0x2Au);
  // Timers as start minus now, never-started ones too.
  EXPECT_EQ(r.I32(h + 200), -500);
  // A timer that was never started holds 0, so its field is 0 minus the clock, wrapped to 32 bits.
  // The test can ask for the exact value because the virtual clock has not moved since the write.
  EXPECT_EQ(r.U32(h + 204), 0u - ClockMs());
  EXPECT_EQ(r.I32(h + 260), -70000);
  EXPECT_EQ(r.U32(h + 264), 321u);
  EXPECT_EQ(r.U32(h + 268), 0u);
  EXPECT_EQ(r.U32(h + 280), 0u);
  EXPECT_EQ(r.U32(h + 284), 0u);
  EXPECT_EQ(r.U32(h + 288), 1u);
  EXPECT_EQ(r.Name(h, 292), Nul("v1.wav\tv2.wav"));
  // The voice names come directly after the 9 bytes of "snow.bmp" and its NUL.
  EXPECT_EQ(r.U32(h + 292), names + 9);
  EXPECT_EQ(r.U32(h + 300), 1u);
  EXPECT_EQ(r.U32(h + 312), 4u);
  EXPECT_EQ(r.Name(h, 316), Nul("n.cur"));
  EXPECT_EQ(r.Name(h, 324), Nul(""));  // written even when empty
  // The last name is empty, so its single NUL is the last byte of the file, and nothing may follow
  // it.
  EXPECT_EQ(r.U32(h + 324) + 1, file.size());
}

TEST_F(EngineStateTest, OptionalBlocksAreZeroPairsWhenAbsent) {
  // No sound, no frame, no particle picture, no voice names, no layer list.
  engine().layerList = nullptr;
  // Has no effect on the first section, which has no frames; it matters for the second one, where
  // the program of start.qzs has to be left out.
  gAppSettings->SaveDataWithoutScriptData = 1;
  Bytes file = FileWrite();
  const Reader r{file};
  const uint64_t h = kLead;
  // The offsets are pairs of position and count or length: the sounds, the layers, the frames, the
  // particle picture and the voice names.
  for (uint32_t field : {28u, 32u, 36u, 40u, 44u, 48u, 76u, 80u, 292u, 296u}) EXPECT_EQ(r.U32(h + field), 0u) << field;
  EXPECT_EQ(r.Name(h, 316), Nul(""));
  // The first section needed an engine without a layer list; the list is put back from the window
  // before a script is loaded.
  engine().layerList = gGameWindow->layerList;

  // Without script data a frame's program is left out.
  file.resize(kLead);
  // The file was cut back to the lead just before, so the new section begins at the same h, and
  // the reader r made above still fits.
  FrameMake("start.qzs");
  ASSERT_TRUE(EngineStateWrite(engine(), file));
  const uint32_t frame = r.U32(h + 44);
  EXPECT_EQ(r.Name(frame, 8), Nul("start.qzs"));
  for (uint32_t field : {16u, 20u, 24u, 28u, 32u, 36u}) EXPECT_EQ(r.U32(frame + field), 0u) << field;
  // With the program left out and no string in the slots, only the 10 bytes of the name lie
  // between the record and its slots.
  EXPECT_EQ(r.U32(frame + 64), frame + 80 + 10);  // the slot records follow the name
}

// ---- the round trip ----

TEST_F(EngineStateTest, RoundTripRestoresTheStateAndKeepsWhatTheRunningGameOwns) {
  StateBuild();
  // Both settings are on so that the key-wait icon number and the cursor names come back from the
  // file; CursorNamesGoToTheCursorsInUseOnlyWithTheSetting covers the names with the setting off.
  gAppSettings->SaveDataIntoKeyWaitIconNumber = 1;
  gAppSettings->SaveDataIntoMouseCursor = 1;
  gAppSettings->gConfigNormalCursorName = "config.cur";
  // Snapshots of what must come back.
  const auto flags = engine().Flag;
  const auto strings = engine().String;
  struct FrameCopy {
    std::string name;
    std::vector<uint32_t> code;
    std::vector<ScriptToken> tokens;
    std::vector<uint8_t> pool;
    std::vector<ScriptValue> slots;
    int32_t pc, nextPc, pendingTarget, skipKind, selectId;
    uint8_t pendingFlag, subMenuEnabled;
    uint32_t selectIdSet;
    // Kept as an address: the restored frame has to point to the very same record, not to one with
    // equal contents.
    uint8_t* alreadyRead;
  };
  std::vector<FrameCopy> frames;
  for (const ScriptFrame* f = engine().bottomFrame; f != nullptr; f = f->above) {
    frames.push_back({f->name, f->code, f->tokens, f->pool, f->slots, f->pc, f->nextPc, f->pendingTarget,
                      f->skipKind, f->selectId, f->pendingFlag, f->subMenuEnabled, f->selectIdSet, f->alreadyRead});
  }
  // The walk above went from the bottom up, so back() is the top frame, the one in which
  // StateBuild set c to 9. The expected value is therefore corrected to 0 here.
  frames.back().tokens[frames.back().code[1]].c = 0;  // the command-row cache comes back cleared
  const AppSettings& s = *gAppSettings;
  const auto layout = s.gSelectLayout;
  const auto timers = s.gTimers;
  Bytes file = FileWrite();
  // Taken before the clock is moved on by 2000 ms, so this is the time the timers in the file are
  // relative to.
  const uint32_t saveTime = ClockMs();

  // Everything changes.
  ClockAdvance(2000);
  ScriptEngine& e = engine();
  e.Flag.fill(1);
  // The three changes cover the three directions: a text taken away, an empty text filled, and a
  // text put where the save has none. A load that only wrote the texts it finds would leave
  // element 3 set.
  e.String[1].reset();
  e.String[2] = "now set";
  e.String[3] = "new";
  ScriptFramesRemoveAll(e);
  // One frame of another script with another pc stands in the way, so the load has to replace the
  // stack rather than add to it.
  FrameMake("next.qzs").pc = 2;
  e.cdTrack = 0;
  e.cdPlayMode = 0;
  e.selectTransition[0] = 0;
  e.selectFunctionBits = 0;
  e.mouseSelectFunctionBits = 0;
  e.keyWaitIconShown = 0;
  e.keyWaitIconNumber = 0;
  e.currentVoiceNames = "other.wav";
  e.restoredWhileDrawingStopped = 0;
  gAppSettings->gSaveMenuEnabled = 0;
  gAppSettings->gLoadMenuEnabled = 1;
  gAppSettings->gSelectLayout.fill(0);
  gAppSettings->gNormalCursorName = "other.cur";
  gAppSettings->gSelectCursorName = "sel.cur";
  gReactionTime = 0;
  {
    std::lock_guard lock(gScreenLock);
    gParticleKind = kParticleNone;
    gParticleLayers.fill(-1);
    gParticleInterval = gParticleCountdown = 0;
    gParticleArea = WindowRect{};
    ImageClear(gParticleImage);
    GraphicLayer* layer = Layer(12);
    layer->x = 50;
    layer->visible = 0;
    // Without its sprite, the layer can show the saved animation after the load only if the sprite
    // is built again from the record.
    GraphicLayerSpritesClear(*layer);
  }
  LayerMake(20, "q.bmp");  // a layer the save does not have
  SoundMake(9, "b.wav", true);  // a sound the save does not have
  // What the running game keeps.
  e.tempglobalstring = "kept";
  e.generalString = "kept too";
  e.subMenuScript = "menu.qzs";
  e.historyPageSize = 7;
  e.keyWaitShowCount = 1;
  e.keyWaitShowLayers[0] = 33;
  e.AlreadyNoWaitMode = 1;
  gAppSettings->gTextSpeed = 17;
  // The group takes in the ids from 100 to 200; the check with id 150 at the end shows that the
  // group and its volume outlive the load.
  SoundGroupSet(e.soundChannels, 3, 100, 200);
  SoundGroupVolumeSet(e.soundChannels, 3, 400);
  {
    std::lock_guard lock(gScreenLock);
    gParticleWind = -3;
  }
  e.textHistory[0].items.push_back(TextHistoryItem{});  // the history is cleared by every load
  e.textHistory[0].voiceNames = "row";
  e.historyWriteIndex = 1;

  EngineStateImage image;
  // Parse builds the whole image without changing the engine, and Apply then takes it over. The
  // image is moved from and must not be used after that.
  ASSERT_TRUE(Parse(file, image));
  ASSERT_TRUE(EngineStateApply(e, std::move(image)));

  // Restored exactly.
  EXPECT_EQ(e.Flag, flags);
  EXPECT_EQ(e.String, strings);
  EXPECT_FALSE(e.String[3].has_value());
  ASSERT_TRUE(e.String[2].has_value());
  EXPECT_EQ(*e.String[2], "");
  // Has to hold before the loop, which uses the frame's place in the stack as an index into the
  // copies.
  ASSERT_EQ(FrameCount(), 2);
  size_t i = 0;
  for (const ScriptFrame* f = e.bottomFrame; f != nullptr; f = f->above, ++i) {
    SCOPED_TRACE(f->name);
    const FrameCopy& c = frames[i];
    EXPECT_EQ(f->name, c.name);
    EXPECT_EQ(f->code, c.code);
    ASSERT_EQ(f->tokens.size(), c.tokens.size());
    for (size_t t = 0; t < c.tokens.size(); ++t) {
      EXPECT_EQ(f->tokens[t].kind, c.tokens[t].kind);
      EXPECT_EQ(f->tokens[t].a, c.tokens[t].a);
      EXPECT_EQ(f->tokens[t].b, c.tokens[t].b);
      EXPECT_EQ(f->tokens[t].c, c.tokens[t].c);
    }
    EXPECT_EQ(f->pool, c.pool);
    ASSERT_EQ(f->slots.size(), c.slots.size());
    for (size_t v = 0; v < c.slots.size(); ++v) {
      EXPECT_EQ(f->slots[v].type, c.slots[v].type);
      EXPECT_EQ(f->slots[v].integer, c.slots[v].integer);
      EXPECT_EQ(f->slots[v].string, c.slots[v].string);
    }
    EXPECT_EQ(f->pc, c.pc);
    EXPECT_EQ(f->nextPc, c.nextPc);
    EXPECT_EQ(f->pendingTarget, c.pendingTarget);
    EXPECT_EQ(f->pendingFlag, c.pendingFlag);
    EXPECT_EQ(f->skipKind, c.skipKind);
    EXPECT_EQ(f->subMenuEnabled, c.subMenuEnabled);
    EXPECT_EQ(f->selectIdSet, c.selectIdSet);
    EXPECT_EQ(f->selectId, c.selectId);
    EXPECT_EQ(f->alreadyRead, c.alreadyRead);  // bound again to the record of (name, code count)
  }
  // The engine keeps the top frame's skip kind in a field of its own, so this has to follow the
  // restored top frame, whose value is 1, and not the bottom one.
  EXPECT_EQ(e.topSkipKind.load(), 1);
  EXPECT_EQ(e.textWindowNumber, 12);
  // The pointer has to be the layer that is in the list now; the number alone would not show a
  // pointer left over from before the load.
  EXPECT_EQ(e.textWindowLayer, Layer(12));
  EXPECT_EQ(e.cdTrack, 3u);
  EXPECT_EQ(e.cdPlayMode, 1u);
  EXPECT_EQ(e.selectTransition[0], 5);
  EXPECT_EQ(e.selectTransition[1], 700);
  EXPECT_EQ(e.selectFunctionBits, 0x1Fu);
  EXPECT_EQ(e.mouseSelectFunctionBits, 0x2Au);
  EXPECT_EQ(s.gSaveMenuEnabled.load(), 1);
  EXPECT_EQ(s.gLoadMenuEnabled.load(), 0);
  EXPECT_EQ(e.keyWaitIconShown, 1);
  EXPECT_EQ(e.keyWaitIconNumber, 4u);
  EXPECT_EQ(gReactionTime, 321u);
  EXPECT_EQ(s.gSelectLayout, layout);
  EXPECT_EQ(e.restoredWhileDrawingStopped, 1);
  EXPECT_EQ(e.currentVoiceNames, "v1.wav\tv2.wav");
  {
    std::lock_guard lock(gScreenLock);
    EXPECT_EQ(gParticleKind.load(), kParticleSnow);
    EXPECT_EQ(gParticleArea.right, 300);
    EXPECT_EQ(gParticleArea.bottom, 400);
    EXPECT_EQ(gParticleLayers[0], 12);
    EXPECT_EQ(gParticleLayers[9], 19);
    EXPECT_EQ(gParticleInterval, 33);
    EXPECT_EQ(gParticleCountdown, 11);
    EXPECT_EQ(gParticleImage.fileName, std::optional<std::string>("snow.bmp"));
    // The section holds only the name of the particle picture, so having pixels here means that
    // the file was loaded again by that name.
    EXPECT_NE(gParticleImage.colourPixels(), nullptr);
  }
  // Timers keep the time they had run at the save.
  const uint32_t now = ClockMs();
  // Timer 0 had run 500 ms at the save. Two seconds have passed since, yet it has to show 500
  // again, so its start must have moved on by those two seconds.
  for (int t = 0; t < kTimerCount; ++t) EXPECT_EQ(now - s.gTimers[static_cast<size_t>(t)], saveTime - timers[static_cast<size_t>(t)]) << t;
  EXPECT_EQ(now - s.gTimers[1], saveTime);  // never started: comes back started at the saving time
  // The layer as saved; the one the save lacks is gone.
  ASSERT_NE(Layer(12), nullptr);
  EXPECT_EQ(Layer(12)->x, 3.0);
  EXPECT_EQ(Layer(12)->y, -2.0);
  EXPECT_EQ(Layer(12)->visible, 1);
  ASSERT_EQ(Layer(12)->slotCount, 1);
  const Sprite* sprite = Layer(12)->slots[0].get();
  ASSERT_NE(sprite, nullptr);
  // The saved animation used the layer's own picture, so the rebuilt sprite has to point to the
  // image inside the restored layer.
  EXPECT_EQ(sprite->sourceImage, &Layer(12)->image);
  EXPECT_EQ(sprite->ItemCount(), 2);
  EXPECT_EQ(sprite->frameIndex, 1);
  EXPECT_EQ(sprite->timeLeft, 17);
  EXPECT_EQ(Layer(20), nullptr);
  // Sounds: only the saved ones, the looping one playing again.
  EXPECT_EQ(Sound(9), nullptr);
  EXPECT_EQ(Sound(8), nullptr);
  ASSERT_NE(Sound(7), nullptr);
  EXPECT_EQ(Sound(7)->name, "a.wav");
  EXPECT_TRUE(Sound(7)->playing);
  EXPECT_EQ(Sound(7)->GetStatus(), kSoundPlayingLooped);
  // The cursor in use takes the saved names; the configured one stays.
  EXPECT_EQ(s.gNormalCursorName, "n.cur");
  EXPECT_EQ(s.gSelectCursorName, "");
  EXPECT_EQ(s.gConfigNormalCursorName, "config.cur");

  // The running game keeps its own.
  EXPECT_EQ(e.tempglobalstring, std::optional<std::string>("kept"));
  EXPECT_EQ(e.generalString, std::optional<std::string>("kept too"));
  EXPECT_EQ(e.subMenuScript, std::optional<std::string>("menu.qzs"));
  EXPECT_EQ(e.historyPageSize, 7u);
  EXPECT_EQ(e.keyWaitShowCount, 1);
  EXPECT_EQ(e.keyWaitShowLayers[0], 33u);
  EXPECT_EQ(e.AlreadyNoWaitMode, 1);
  EXPECT_EQ(s.gTextSpeed.load(), 17u);
  EXPECT_EQ(SoundGroupVolumeGet(e.soundChannels, 3), 400);
  EXPECT_TRUE(SoundGroupContains(e.soundChannels, 150, 3));
  EXPECT_EQ(gParticleWind, -3);
  // Reset by every load.
  EXPECT_TRUE(e.textHistory[0].items.empty());
  EXPECT_TRUE(e.textHistory[0].voiceNames.empty());
  EXPECT_EQ(e.historyWriteIndex, 0u);
}

// Six sounds cover the cases: a loop, a sound played once, a loop fading out to stop, one fading
// out to be deleted, a silenced loop and a looping stream.
TEST_F(EngineStateTest, SoundsComeBackNamedAndOnlyLoopsThatPlayedPlayAgain) {
  SoundMake(1, "a.wav", true);
  SoundMake(2, "b.wav", false);  // played once
  SoundMake(3, "a.wav", true);
  SoundMake(4, "b.wav", true);   // fading to be deleted: not saved
  SoundMake(5, "a.wav", true);   // silenced when loading
  // A looping stream of two files that starts again at its second.
  const std::vector<uint8_t> ogg = OggEncode(SineTone(440, 44100, 1, 44100, 8000), 1, 44100);
  Write("s1.ogg", std::string(ogg.begin(), ogg.end()));
  Write("s2.ogg", std::string(ogg.begin(), ogg.end()));
  SoundObject* stream;
  {
    std::lock_guard lock(gSoundLock);
    stream = SoundChannelTableCreate(engine().soundChannels, 6);
  }
  ASSERT_TRUE(stream->OpenStream("s1.ogg\ts2.ogg", 1));
  stream->Play(true);
  {
    std::lock_guard lock(gSoundLock);
    // Sound takes gSoundLock again while this block already holds it, so the lock has to be one
    // that the same thread can take twice.
    SoundFadeStart(*Sound(3), 300, -1.0, true, false);  // fading out to stop
    SoundFadeStart(*Sound(4), 0, -1.0, false, true);
  }
  Bytes file = FileWrite();
  const Reader r{file};
  // The header leads to the first record, and the field at offset 4 leads on to the next; two such
  // steps reach the third. Records come in the order of their ids, so this is sound 3.
  const uint32_t third = r.U32(r.U32(r.U32(kLead + 28) + 4) + 4);
  // Sounds 1, 2, 3, 5 and 6; sound 4 is on its way to being deleted and gets no record.
  EXPECT_EQ(r.U32(kLead + 32), 5u);
  EXPECT_EQ(r.U32(third + 8), 3u);
  EXPECT_EQ(file[third + 12], 0);        // stored as not playing
  EXPECT_EQ(r.U32(third + 24), 300u);  // the fade's target

  // Set only after the file was written, so sound 5 is stored as a playing loop and it is the load
  // that keeps it silent.
  gAppSettings->gSilencedSoundIds = {5};
  EngineStateImage image;
  ASSERT_TRUE(Parse(file, image));
  ASSERT_TRUE(EngineStateApply(engine(), std::move(image)));
  EXPECT_EQ(Sound(1)->GetStatus(), kSoundPlayingLooped);
  // Three reasons with one result: 2 does not loop, 3 was stored as not playing and 5 is silenced.
  // The objects must exist with their names all the same, so that a script can still address them.
  for (int32_t id : {2, 3, 5}) {
    SCOPED_TRACE(id);
    ASSERT_NE(Sound(id), nullptr);
    EXPECT_FALSE(Sound(id)->playing);
    EXPECT_EQ(Sound(id)->GetStatus(), kSoundNotPlaying);
  }
  EXPECT_EQ(Sound(2)->name, "b.wav");
  EXPECT_EQ(Sound(4), nullptr);
  // The stream fields belong to the derived class. The cast gives null for any other kind of
  // sound, which the ASSERT below catches before they are read.
  auto* restored = dynamic_cast<SoundObjectDirectSound*>(Sound(6));
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->stream);
  EXPECT_EQ(restored->name, "s1.ogg\ts2.ogg");
  // Counted from 0, so 1 is s2.ogg, the second of the two names separated by a tab.
  EXPECT_EQ(restored->loopSegment, 1);
  EXPECT_EQ(restored->GetStatus(), kSoundPlayingLooped);
}

// A script loaded again by name when the save holds no program: the pc goes
// to the start of a command or a word. The program of the script:
//   0 Flag[1]  1 =(1) 3   4 Wait(1) 6   7 Flag[2]  8 =(1) 10
TEST_F(EngineStateTest, FramesWithoutScriptDataAreLoadedAgainAndThePcSnapsToAnInstruction) {
  gAppSettings->SaveDataWithoutScriptData = 1;
  Write("s.qzs", "Flag[1] = 1 Wait(10) Flag[2] = 2");
  FrameMake("s.qzs");
  // The saved positions in the table below are indexes into exactly this program of 11 entries; a
  // change in how the script is compiled has to stop the test here.
  ASSERT_EQ(engine().topFrame->codeCount(), 11);
  const std::vector<uint32_t> code = engine().topFrame->code;
  struct Case {
    const char* what;
    int32_t saved;
    int32_t restored;
  } cases[] = {
      {"on a command", 4, 4},
      {"on a command's count: the next command", 2, 4},
      {"inside the arguments before a value: the command before", 6, 4},
      {"past the last command", 20, 8},
      {"on a value with no command before it", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the pc differs from round to round. The result is read from the image and never
    // applied, so the frame in the engine stays the same for the next case.
    engine().topFrame->pc = c.saved;
    Bytes file = FileWrite();
    EngineStateImage image;
    ASSERT_TRUE(Parse(file, image));
    ASSERT_EQ(image.frames.size(), 1u);
    EXPECT_TRUE(image.frames[0].reloaded);
    EXPECT_EQ(image.frames[0].code, code);
    // Nothing of the program is in the file, so the slot count has to agree with what loading the
    // script again asks for.
    EXPECT_EQ(image.frames[0].slots.size(), engine().topFrame->slots.size());
    EXPECT_EQ(image.frames[0].pc, c.restored);
  }
  // A script that has no instruction left.
  Write("s.qzs", "");
  // The engine still has the old program of 11 entries while the script on disk is now empty.
  // Parse reads the one on disk, so the saved pc of 3 has nothing to point to and becomes 0.
  engine().topFrame->pc = 3;
  Bytes file = FileWrite();
  EngineStateImage image;
  ASSERT_TRUE(Parse(file, image));
  EXPECT_TRUE(image.frames[0].code.empty());
  EXPECT_EQ(image.frames[0].pc, 0);
}

// Three settings are tried on different layers: 12 and 15 are left out of the load, 13 keeps its
// transmittance, and 14 has its sprites ignore the layer's transmittance.
TEST_F(EngineStateTest, LayersTheSettingsKeepSurviveAndTheirRecordsAreNotApplied) {
  LayerMake(12, "p.bmp");
  LayerMake(13, "p.bmp");
  LayerMake(14, "p.bmp");
  Layer(13)->transmittance = 200;
  Bytes file = FileWrite();
  {
    std::lock_guard lock(gScreenLock);
    Layer(12)->x = 40;
    Layer(13)->x = 41;
    Layer(13)->transmittance = 700;
    Layer(13)->transparencyLevel = 9;
  }
  // Created after the write, so the file has no record of it; without its place in the list set
  // below, it would be removed by the load, as layer 20 is in the round trip.
  LayerMake(15, "q.bmp");
  gAppSettings->SaveDataWithoutGraphicLayer = {12, 15};
  gAppSettings->SaveDataWithoutGraphicTransmittance = {13};
  gAppSettings->SpriteWithoutGraphicAttribute = {14};
  EngineStateImage image;
  ASSERT_TRUE(Parse(file, image));
  ASSERT_TRUE(EngineStateApply(engine(), std::move(image)));
  // Layer 12 is there because it was kept, 13 and 14 because they were restored, and 15 although
  // the save does not know it.
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{12, 13, 14, 15}));
  EXPECT_EQ(Layer(12)->x, 40.0);  // kept as it stands
  EXPECT_EQ(Layer(13)->x, 0.0);   // restored...
  EXPECT_EQ(Layer(13)->transmittance, 700.0);  // ...but with its own transmittance
  EXPECT_EQ(Layer(13)->transparencyLevel, 9);
  EXPECT_EQ(Layer(14)->spritesIgnoreTransmittance, 1);
  EXPECT_EQ(Layer(13)->spritesIgnoreTransmittance, 0);
}

TEST_F(EngineStateTest, SaveWithoutFramesRestoresAnEmptyStack) {
  // Written while the stack is empty; the frame made on the next line must be gone after the load.
  Bytes file = FileWrite();
  FrameMake("start.qzs");
  EngineStateImage image;
  ASSERT_TRUE(Parse(file, image));
  ASSERT_TRUE(EngineStateApply(engine(), std::move(image)));
  EXPECT_EQ(engine().topFrame, nullptr);
  EXPECT_EQ(engine().bottomFrame, nullptr);
  // Running an empty stack has to end at once. If ScriptRun did not return, the loop in
  // RunRestored would never finish.
  RunRestored();
}

TEST_F(EngineStateTest, RestoredFramesRunOn) {
  FrameMake("start.qzs");
  Bytes file = FileWrite();
  // With the stack emptied, whatever runs below can only come from the file.
  ScriptFramesRemoveAll(engine());
  EngineStateImage image;
  ASSERT_TRUE(Parse(file, image));
  ASSERT_TRUE(EngineStateApply(engine(), std::move(image)));
  RunRestored();
  EXPECT_EQ(Flag(1), 1);
  // Flag[1] is 1 and Flag[2] is still 0, so (1 + 2) * (0 + 3) = 9. The sum on each side needs a
  // temporary, so this also shows that the restored slots can be used.
  EXPECT_EQ(Flag(4), 9);
  EXPECT_EQ(Flag(3), 3);
  ASSERT_TRUE(engine().String[5].has_value());
  EXPECT_EQ(*engine().String[5], "x");
}

// A cursor name saved empty is restored empty into the name in use; the
// configured name stays for CursorLoad to go back to.
TEST_F(EngineStateTest, CursorNamesGoToTheCursorsInUseOnlyWithTheSetting) {
  gAppSettings->gConfigNormalCursorName = "config.cur";
  gAppSettings->gNormalCursorName = "";
  gAppSettings->gSelectCursorName = "s.cur";
  Bytes file = FileWrite();
  // The same file is loaded in both rounds, and the names in use are set anew each time, so the
  // setting alone makes the difference.
  for (uint8_t option : {0, 1}) {
    SCOPED_TRACE(option);
    gAppSettings->SaveDataIntoMouseCursor = option;
    gAppSettings->gNormalCursorName = "now.cur";
    gAppSettings->gSelectCursorName = "now2.cur";
    EngineStateImage image;
    ASSERT_TRUE(Parse(file, image));
    ASSERT_TRUE(EngineStateApply(engine(), std::move(image)));
    // With the setting on, the empty name has to replace "now.cur"; an empty text in the file is a
    // value and not a missing one.
    EXPECT_EQ(gAppSettings->gNormalCursorName, option ? "" : "now.cur");
    EXPECT_EQ(gAppSettings->gSelectCursorName, option ? "s.cur" : "now2.cur");
    EXPECT_EQ(gAppSettings->gConfigNormalCursorName, "config.cur");
  }
}

TEST_F(EngineStateTest, ShortHeaderLeavesTheFieldsItLacks) {
  engine().cdTrack = 4;
  Bytes file = FileWrite();
  // A header of 52 bytes: the positions of the blocks and nothing after them.
  file[kLead] = 52;
  // The size 332 is stored as 4C 01 00 00. Changing the first byte to 52 is not enough: the 01 in
  // the second has to go as well, or the size would read as 308.
  file[kLead + 1] = 0;
  engine().cdTrack = 6;
  gReactionTime = 77;
  // This field lies at offset 192 and the reaction time at 264, both beyond the 52 bytes, so their
  // present values must stay. The CD track at offset 12 is still inside and changes from 6 back to
  // 4.
  engine().selectFunctionBits = 0x55;
  EngineStateImage image;
  ASSERT_TRUE(Parse(file, image));
  ASSERT_TRUE(EngineStateApply(engine(), std::move(image)));
  EXPECT_EQ(engine().cdTrack, 4u);
  EXPECT_EQ(gReactionTime, 77u);
  EXPECT_EQ(engine().selectFunctionBits, 0x55u);
  // The String index is absent: no element has a text.
  EXPECT_FALSE(engine().String[1].has_value());
}

// ---- damaged sections ----

TEST_F(EngineStateTest, DamagedSectionsAreRefusedWithTheEngineUntouched) {
  StateBuild();
  const Bytes good = FileWrite();
  const Reader r{good};
  const uint64_t h = kLead;
  const uint32_t flags = r.U32(h + 20), index = r.U32(h + 272), texts = flags + 262144;
  const uint32_t sound = r.U32(h + 28), layer = r.U32(h + 36), bottom = r.U32(h + 44);
  const uint32_t top = r.U32(bottom + 4), names = r.U32(h + 76), end = static_cast<uint32_t>(good.size());
  const uint32_t code = r.U32(top + 16), tokens = r.U32(top + 24);
  // code[1] holds the index of a token and not the token itself, so the case that damages the
  // command's name can find its record at tokens + 16 * command.
  const uint32_t command = r.U32(code + 4);  // the token of the first command, at code[1]
  const uint32_t slotCount = r.U32(top + 68);
  // Writes a number over four bytes in place, low byte first as Reader reads it, so the file keeps
  // its size and the other blocks their positions.
  auto put = [](Bytes& f, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    std::string what;
    std::function<void(Bytes&)> damage;
    uint32_t cut = 0;  // the file ends here, and the section with it
  };
  // The lambdas take the positions and r by reference. r reads the good file, so the numbers they
  // fetch stay right while they change the copy. Several values lie just past a limit: a header of
  // 48 bytes where 52 are accepted, or a name of 2 bytes that begins at end - 1.
  std::vector<Case> cases = {
      {"zero header", [&](Bytes& f) { std::fill(f.begin() + kLead, f.begin() + kLead + 332, 0); }},
      {"header shorter than the block positions", [&](Bytes& f) { put(f, h, 48); }},
      {"header larger than the section", [&](Bytes& f) { put(f, h, 332); }, static_cast<uint32_t>(kLead + 200)},
      {"flag block past the end", [&](Bytes& f) { put(f, h + 20, end - 100); }},
      {"string index past the end", [&](Bytes& f) { put(f, h + 272, end - 1000); }},
      {"string text past the end", [&](Bytes& f) { put(f, index + 8, end); }},
      {"string length past the end", [&](Bytes& f) { put(f, index + 12, 0xFFFFFFF0u); }},
      {"sound name past the end", [&](Bytes& f) { put(f, sound + 16, end + 10); }},
      {"sound record that points back at itself", [&](Bytes& f) { put(f, sound + 4, sound); }},
      {"sound chain past the end", [&](Bytes& f) { put(f, sound + 4, end + 1); }},
      {"huge sound count", [&](Bytes& f) { put(f, h + 32, 0xFFFFFFFFu); }},
      {"sound chain ending before its count", [&](Bytes& f) { put(f, h + 32, 2); put(f, sound + 4, end); }},
      {"layer block that ends before it begins", [&](Bytes& f) { put(f, layer + 4, layer - 1); }},
      {"layer name past the end", [&](Bytes& f) { put(f, layer + 92, end); }},
      {"huge layer count", [&](Bytes& f) { put(f, h + 40, 0x7FFFFFFFu); }},
      {"layer sprite count past the table", [&](Bytes& f) { put(f, layer + 112, 1001); }},
      {"frame record that points backwards", [&](Bytes& f) { put(f, bottom + 4, bottom - 80); }},
      {"huge frame count", [&](Bytes& f) { put(f, h + 48, 65537); }},
      {"frame code past the end", [&](Bytes& f) { put(f, top + 20, 0x40000000u); }},
      {"frame pool position past the end", [&](Bytes& f) { put(f, top + 32, end); }},
      {"frame slot records past the end", [&](Bytes& f) { put(f, top + 68, 0xFFFFFFFFu); }},
      {"code entry outside the token table", [&](Bytes& f) { put(f, code, r.U32(top + 28)); }},
      {"command argument count past the code", [&](Bytes& f) { put(f, code + 8, 1000); }},
      {"command name outside the pool", [&](Bytes& f) { put(f, tokens + 16 * command + 4, r.U32(top + 36)); }},
      {"temporaries without their slots", [&](Bytes& f) { put(f, top + 68, 0); }},
      {"more slots than tokens", [&](Bytes& f) { put(f, top + 68, r.U32(top + 28) + 1); }},
      {"pc past the code", [&](Bytes& f) { put(f, top + 40, r.U32(top + 20) + 1); }},
      {"negative next pc", [&](Bytes& f) { put(f, top + 44, 0xFFFFFFFFu); }},
      {"pending target outside the tokens", [&](Bytes& f) { put(f, top + 48, r.U32(top + 28)); }},
      {"slot text past the end", [&](Bytes& f) { put(f, r.U32(top + 64) + 16, end); }},
      {"cursor name past the end", [&](Bytes& f) { put(f, h + 328, 2); put(f, h + 324, end - 1); }},
      {"voice names past the end", [&](Bytes& f) { put(f, h + 296, end); }},
  };
  // Cut at each block's start, and one byte before the end.
  for (const auto& [what, at] : std::vector<std::pair<const char*, uint32_t>>{
           {"cut inside the header", static_cast<uint32_t>(kLead + 40)},
           {"cut at the flag block", flags},
           {"cut at the string texts", texts},
           {"cut at the string index", index},
           {"cut at the sounds", sound},
           {"cut at the layers", layer},
           {"cut at the frames", bottom},
           {"cut at the second frame", top},
           {"cut at the name blocks", names},
           {"cut one byte short", end - 1}}) {
    // These cases change no byte; the shortened file and section are the whole damage.
    cases.push_back({what, [](Bytes&) {}, at});
  }
  // The case with the slot text changes the position field of the second slot record, at 12 + 4 =
  // 16 bytes from the first, so there have to be two.
  ASSERT_GT(slotCount, 1u);

  EngineStateImage image;
  // Without this, a fault in StateBuild or the writer could make Parse refuse the undamaged file,
  // and each case below would pass for the wrong reason.
  ASSERT_TRUE(Parse(good, image));  // the file itself is good
  // What the engine has, to see that nothing of it changed.
  const auto flagsBefore = engine().Flag;
  const auto stringsBefore = engine().String;
  const ScriptFrame* topBefore = engine().topFrame;
  const int32_t pcBefore = topBefore->pc;
  const std::vector<int32_t> layersBefore = Numbers();
  const double xBefore = Layer(12)->x;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that damages do not add up.
    Bytes damaged = good;
    c.damage(damaged);
    size_t size = 0;
    if (c.cut != 0) {
      damaged.resize(c.cut);
      size = c.cut - kLead;
    }
    EngineStateImage refused;
    EXPECT_FALSE(Parse(damaged, refused, size));
    // A refused section must leave nothing half read in the image, even when the damage lies
    // behind the layers or the frames.
    EXPECT_TRUE(refused.frames.empty());
    EXPECT_TRUE(refused.layers.empty());
  }
  EXPECT_EQ(engine().Flag, flagsBefore);
  EXPECT_EQ(engine().String, stringsBefore);
  // The same address as before: the frame was not even replaced by an equal one.
  EXPECT_EQ(engine().topFrame, topBefore);
  EXPECT_EQ(engine().topFrame->pc, pcBefore);
  EXPECT_EQ(FrameCount(), 2);
  EXPECT_EQ(Numbers(), layersBefore);
  EXPECT_EQ(Layer(12)->x, xBefore);
  EXPECT_NE(Sound(7), nullptr);
  EXPECT_EQ(Sound(7)->GetStatus(), kSoundPlayingLooped);
  // A section that does not lie in the file.
  EXPECT_FALSE(EngineStateParse(engine(), good, static_cast<uint32_t>(good.size() - 10), 332, image));
  // In 32 bits, 0xFFFFFFF0 + 0x20 wraps round to 0x10, which would seem to lie inside the file, so
  // the check of the range has to hold for sums beyond 32 bits.
  EXPECT_FALSE(EngineStateParse(engine(), good, 0xFFFFFFF0u, 0x20, image));
}

}  // namespace
