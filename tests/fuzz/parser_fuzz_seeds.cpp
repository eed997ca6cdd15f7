// Writes small valid files as the parser fuzzers' starting inputs:
// parser_fuzz_seeds <folder> makes one sub-folder per target.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/engine_state.h"
#include "commands/save_files.h"
#include "graphics/graphic_layer_save.h"
#include "script/compiler.h"
#include "script/script_image.h"
#include "shell/already_store.h"
#include "shell/app_settings.h"
#include "shell/system_file.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/shell/archive_fixture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The folder and its missing parents are made first, since opening a stream does not create them.
// A seed of the same name is replaced.
void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A file that cannot be opened gives an empty vector, not an error.
Bytes FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Appends the low bytes of the value, lowest first: 0x0102 in two bytes becomes 02 01. Higher
// bytes that do not fit are dropped.
void Le(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 1 x 1 cursor: directory, then a 1-bit picture of double height.
Bytes CurFile() {
  Bytes out;
  Le(out, 0, 2);
  Le(out, 2, 2);
  Le(out, 1, 2);
  out.insert(out.end(), {1, 1, 0, 0});
  Le(out, 0, 2);
  Le(out, 0, 2);
  // The picture takes 56 bytes: a 40-byte header, two colours of 4 bytes, and one 4-byte row each
  // for the colour bits and the mask.
  Le(out, 40 + 8 + 4 + 4, 4);
  // The picture starts behind the 6-byte file header and the one 16-byte directory entry.
  Le(out, 22, 4);
  // Header size, width and height. The height is 2 for a single row because the mask is counted
  // with it.
  for (uint32_t v : {40u, 1u, 2u}) Le(out, v, 4);
  Le(out, 1, 2);
  Le(out, 1, 2);
  // Six empty fields bring the header to the 40 bytes it announces: 12 + 4 + 24.
  for (int i = 0; i < 6; ++i) Le(out, 0, 4);
  Le(out, 0, 4);
  Le(out, 0xFFFFFF, 4);
  // Rows are padded to 4 bytes and the top bit is the leftmost pixel, so 0x80 picks the second
  // colour, white. The zero mask row after it leaves the pixel opaque.
  Le(out, 0x80, 4);
  Le(out, 0, 4);
  return out;
}

// The id must have at least four characters. The size field counts the data alone, without the
// padding byte: 5 bytes of data store a 5 and make a chunk of 14 bytes.
Bytes Chunk(const char* id, const Bytes& data) {
  Bytes out(id, id + 4);
  Le(out, static_cast<uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
  return out;
}

// An animated cursor of two steps over the one frame.
Bytes AniFile() {
  Bytes header;
  // Nine fields of 4 bytes make up the 36 stated first. One frame is declared but two steps, and
  // no chunk says which frame the second step shows.
  for (uint32_t v : {36u, 1u, 2u, 0u, 0u, 0u, 0u, 10u, 1u}) Le(header, v, 4);
  // The list type belongs to the chunk's data and so counts in its size; the same holds for ACON
  // below.
  Bytes frames = {'f', 'r', 'a', 'm'};
  const Bytes icon = Chunk("icon", CurFile());
  frames.insert(frames.end(), icon.begin(), icon.end());
  Bytes body = {'A', 'C', 'O', 'N'};
  for (const Bytes& part : {Chunk("anih", header), Chunk("LIST", frames)}) body.insert(body.end(), part.begin(), part.end());
  return Chunk("RIFF", body);
}

// A layer block at the start of a save image: a picture, a text, a
// character, a frame of another layer's picture with its items, a glyph.
// A layer block whose first byte stands at base in its file.
Bytes LayerBlock(uint64_t base = 0) {
  GraphicLayerList list;
  // The second layer is needed because the frame sprite further down points at its image; both
  // stay alive in the list until the block is written.
  GraphicLayer* other = GraphicLayerCreate(list, 2);
  GraphicLayer* layer = GraphicLayerCreate(list, 1);
  // The layer fuzz target writes a picture of this name into its working folder, so restoring this
  // block can find it.
  layer->image.fileName = "a.bmp";
  layer->image.kind = kImageOpaque;
  layer->scrollState = 1;
  auto text = std::make_unique<Sprite>();
  SpriteSetTextString(*text, "text", 1, 2, 0, 0xFFFFFF, 0, kSpriteDefaultColour, kSpriteDefaultColour);
  GraphicLayerSpriteAdd(*layer, std::move(text));
  auto character = std::make_unique<Sprite>();
  SpriteSetTextChar(*character, "\x82\xA0", 3, 4, 1, 0xFF, 1, 0, 0);
  GraphicLayerSpriteAdd(*layer, std::move(character));
  // A sprite with nothing set, so the block also holds an empty entry between filled ones.
  GraphicLayerSpriteAdd(*layer, std::make_unique<Sprite>());
  auto frame = std::make_unique<Sprite>();
  SpriteSetFrames(*frame, &other->image, 0, 0, 2, 1,
                  std::vector<FrameItem>{{0, 0, 1, 1, 10, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1}});
  // Set after SpriteSetFrames so that this is the kind that gets saved.
  frame->kind = kSpriteLayerFrame;
  GraphicLayerSpriteAdd(*layer, std::move(frame));
  auto glyph = std::make_unique<Sprite>();
  SpriteSetGraphicGlyph(*glyph, 3, 5, 6);
  GraphicLayerSpriteAdd(*layer, std::move(glyph));
  // Positions inside the block count from the start of the file, so the writer begins at base, and
  // the caller must place the block at exactly that offset.
  SaveByteWriter writer(base);
  GraphicLayerSave(*layer, writer);
  return writer.Bytes();
}

// Overwrites four bytes in place, lowest first, and never grows the vector: the place must already
// have been reserved. This is how offsets known only later get into a header.
void Put(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The offset at which the next appended byte will stand, so it has to be taken before the append
// it describes.
uint32_t Here(const Bytes& out) { return static_cast<uint32_t>(out.size()); }

void Append(Bytes& out, const std::string& text, size_t zeros) {
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), zeros, 0);
}

// A small engine-state section at the start of its file: short Flag and
// String blocks, a sound, a layer, a frame with its program and slots and
// one without (loaded again from "f.qzs"), and the name blocks.
Bytes EngineStateSection() {
  // The header is reserved at its full 332 bytes, and the fields not filled in below stay zero.
  // Most of those filled are pairs of an offset and a size or count.
  Bytes out(332, 0);
  Put(out, 0, 332);
  Put(out, 8, 10);
  Put(out, 20, Here(out));
  // Eight bytes hold two flags of four bytes each, 5 and 0xFFFFFFFF.
  Put(out, 24, 8);
  Le(out, 5, 4);
  Le(out, 0xFFFFFFFFu, 4);
  const uint32_t text = Here(out);
  Append(out, "ab", 2);
  Put(out, 272, Here(out));
  Put(out, 276, 24);
  // Three pairs of offset and size, 24 bytes together: the four bytes at text, an empty one, and
  // the last two of those same four bytes.
  for (uint32_t v : {text, 4u, 0u, 0u, text + 2, 2u}) Le(out, v, 4);

  const uint32_t sound = Here(out);
  Put(out, 28, sound);
  Put(out, 32, 1);
  // The 32-byte record is reserved before its name is appended, so the name starts at sound + 32,
  // as stored further down.
  out.resize(out.size() + 32, 0);
  Append(out, "a.wav", 1);
  Put(out, sound, 32);
  // The second field of a record is the offset just behind everything that belongs to it, here
  // behind the name.
  Put(out, sound + 4, Here(out));
  Put(out, sound + 8, 7);
  out[sound + 12] = out[sound + 13] = 1;
  Put(out, sound + 16, sound + 32);
  Put(out, sound + 20, 6);
  Put(out, sound + 24, 1000);

  // The two Put calls that follow do not change the length, so the offset given to LayerBlock is
  // still the one where its bytes are inserted.
  const Bytes layer = LayerBlock(Here(out));
  Put(out, 36, Here(out));
  Put(out, 40, 1);
  out.insert(out.end(), layer.begin(), layer.end());

  std::string script = "Flag[4] = (Flag[1] + 2) * 3 Wait(10)";
  ScriptProgram program;
  ScriptCompile(script.data(), script.size(), program);
  Put(out, 44, Here(out));
  // Two frames, stored one behind the other: the second begins where the first one's end position
  // points.
  Put(out, 48, 2);
  const uint32_t frame = Here(out);
  out.resize(out.size() + 80, 0);
  Put(out, frame, 80);
  Put(out, frame + 8, Here(out));
  Put(out, frame + 12, 6);
  Append(out, "g.qzs", 1);
  Put(out, frame + 16, Here(out));
  // Counts entries, not bytes: each code entry takes 4 bytes and each token below takes 16, while
  // the pool is counted in bytes.
  Put(out, frame + 20, static_cast<uint32_t>(program.code.size()));
  for (uint32_t entry : program.code) Le(out, entry, 4);
  Put(out, frame + 24, Here(out));
  Put(out, frame + 28, static_cast<uint32_t>(program.tokens.size()));
  for (const ScriptToken& t : program.tokens)
    for (uint32_t v : {t.kind, t.a, t.b, t.c}) Le(out, v, 4);
  Put(out, frame + 32, Here(out));
  Put(out, frame + 36, static_cast<uint32_t>(program.pool.size()));
  out.insert(out.end(), program.pool.begin(), program.pool.end());
  // One letter and two zeros, which are the 3 bytes that the second slot gives as its length.
  const uint32_t slotText = Here(out);
  Append(out, "s", 2);
  Put(out, frame + 64, Here(out));
  Put(out, frame + 68, program.tempCount);
  // Exactly tempCount slots of 12 bytes are written, to match the count stored above. The first
  // holds 9, the second refers to the text, and the others are zero.
  for (uint32_t i = 0; i < program.tempCount; ++i) {
    for (uint32_t v : i == 0 ? std::vector<uint32_t>{1, 9, 0} : i == 1 ? std::vector<uint32_t>{2, slotText, 3}
                                                                       : std::vector<uint32_t>{0, 0, 0})
      Le(out, v, 4);
  }
  Put(out, frame + 40, 1);
  Put(out, frame + 44, 4);
  // Filled in last, because the end is known only after the name, program and slots have been
  // appended.
  Put(out, frame + 4, Here(out));

  const uint32_t reloaded = Here(out);
  // Only the name and one slot follow this record. The offsets and counts of code, tokens and pool
  // stay zero, which marks the frame as saved without its program.
  out.resize(out.size() + 80, 0);
  Put(out, reloaded, 80);
  Put(out, reloaded + 8, Here(out));
  Put(out, reloaded + 12, 6);
  Append(out, "f.qzs", 1);
  Put(out, reloaded + 40, 6);
  Put(out, reloaded + 64, Here(out));
  Put(out, reloaded + 68, 1);
  for (uint32_t v : {1u, 3u, 0u}) Le(out, v, 4);
  Put(out, reloaded + 4, Here(out));

  // Each of these four header pairs gets its own copy of the name, 6 bytes with the closing zero.
  for (uint32_t field : {76u, 292u, 316u, 324u}) {
    Put(out, field, Here(out));
    Put(out, field + 4, 6);
    Append(out, "n.bmp", 1);
  }
  return out;
}

// A save file of a small engine: comment, index text, caption, engine state,
// one history row and, when given, a copy of another file as its select-point save.
Bytes SaveFile(const Bytes& embedded) {
  ScriptEngine engine;
  ScriptEngineInit(engine);
  engine.Flag[1] = 5;
  engine.String[2] = "text";
  // Space for the header comes first, so that the offsets taken from the file's length already
  // include it; its contents are written at the end.
  Bytes file(kSaveDataHeaderSize, 0);
  SaveDataHeader header;
  auto text = [&](const std::string& t) {
    // The block is measured before the text is appended, and its size includes the closing zero:
    // "index" gives 6.
    const SaveDataBlock block{static_cast<uint32_t>(file.size()), static_cast<uint32_t>(t.size() + 1)};
    file.insert(file.end(), t.begin(), t.end());
    file.push_back(0);
    return block;
  };
  header.comment = text("comment");
  header.indexText = text("index");
  header.caption = text("caption");
  header.engineState.offset = static_cast<uint32_t>(file.size());
  EngineStateWrite(engine, file);
  // EngineStateWrite appends a section of unknown length, so the size is the growth of the file
  // since the offset was taken.
  header.engineState.size = static_cast<uint32_t>(file.size()) - header.engineState.offset;
  header.history.offset = static_cast<uint32_t>(file.size());
  // The history starts with its number of rows. The row is followed by a name that carries its
  // length, 6 for "v.ogg" and its zero.
  Le(file, 1, 4);
  TextHistoryItem item;
  item.layer = 10;
  item.kind = 3;
  item.character[0] = 'a';
  uint8_t bytes[kTextHistoryItemSize];
  TextHistoryItemWrite(item, bytes);
  file.insert(file.end(), bytes, bytes + sizeof bytes);
  Le(file, 6, 4);
  for (char c : std::string("v.ogg")) file.push_back(static_cast<uint8_t>(c));
  file.push_back(0);
  header.history.size = static_cast<uint32_t>(file.size()) - header.history.offset;
  if (!embedded.empty()) {
    header.selectPoint = {static_cast<uint32_t>(file.size()), static_cast<uint32_t>(embedded.size())};
    file.insert(file.end(), embedded.begin(), embedded.end());
  }
  SaveDataHeaderBytes(header, file.data());
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  // Made absolute before FuzzSetUp changes the working folder; a relative argument would otherwise
  // put the later seeds into the temporary folder.
  const fs::path root = fs::absolute(argv[1]);
  const fs::path source = FERNMOOR_SOURCE_DIR;
  const std::string archive = ArchiveBytes({{"script\\start.qzs", "Flag[0] = 1"}, {"cg.qzg", "picture"}, {"", "x"}});
  Write(root / "archive", "seed0.dat", Text(archive));
  Write(root / "patch_index", "seed0.dat", Text(archive));

  std::vector<std::string> scripts;
  for (const char* name : {"start.qzs", "scene.qzs", "end.qzs"}) {
    const Bytes text = FileBytes(source / "samples/demo" / name);
    scripts.emplace_back(text.begin(), text.end());
  }
  scripts.push_back(
      "String[0] = \"ab\" LOOP String[0] = String[0] + String[0] Flag[0] = Flag[0] + 1\n"
      "if(Flag[0] < 40) { ScriptJump(LOOP) } else { Flag[1] = StringLength(String[0]) }\n"
      "ScriptCall(SUB) Wait(10) ScriptExit(1) SUB Flag[Flag[2] + 3] = Random(1, 6) * sin(30) Return()\n");
  FuzzSetUp();  // boxes of the compiler are given up
  for (size_t i = 0; i < scripts.size(); ++i) {
    Write(root / "compiler", "seed" + std::to_string(i) + ".qzs", Text(scripts[i]));
    std::string text = scripts[i];
    ScriptProgram program;
    // A script that does not compile still serves as a compiler seed but gives no image.
    if (!ScriptCompile(text.data(), text.size(), program)) continue;
    // The last argument alternates, so the images of scripts 1 and 3 are written with it true and
    // those of 0 and 2 with it false.
    Write(root / "script_image", "seed" + std::to_string(i) + ".qzs",
          ScriptImageWrite(program.code, program.tokens, program.pool, program.tempCount, i % 2 == 1));
  }

  Write(root / "default_ini", "seed0.ini", FileBytes(source / "samples/demo/default.ini"));
  Write(root / "default_ini", "seed1.ini", Text("WindowSize = 0x280, 0480 // c\nSaveDataDirectory=\"save\\\"\n\tFont=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18\n"));
  Write(root / "update_list", "seed0.lst",
        Text("P\tpkg.dat\nC\ta.txt\nR\tdata\\b.txt\nI\tFM01.dat\tm.qzs\tscript\\m.qzs\nE\nN\nC\t..\\x\n"));
  Write(root / "cursor", "seed0.cur", CurFile());
  Write(root / "cursor", "seed1.ani", AniFile());

  // The stores as the program writes them, with strings and records.
  AppSettingsCreate();
  AppSettingsInit(*gAppSettings, 0);
  gAppSettings->gGlobalStrings[0] = "abcde";
  gAppSettings->gGlobalStrings[9] = "\x82\xa0";
  gAppSettings->gGlobalFlags[3] = 7;
  gAppSettings->gProtagonistName = "name";
  gSystemFileReadFlag = 1;
  // The store is written into the working folder under its fixed name and copied to the seeds from
  // there, but only if writing succeeded.
  if (SystemFileWrite(*gAppSettings)) Write(root / "system_file", "seed0.dat", FileBytes("System.dat"));
  AlreadyStore store;
  uint8_t* data = nullptr;
  AlreadyRecordGet(store, "start.qzs", 8, data);
  // Marks the second of the eight bytes. This must happen before the next call, which points data
  // at another record.
  data[1] = 1;
  AlreadyRecordGet(store, "select\\1", 3, data);
  if (AlreadyFileWrite(store)) Write(root / "already", "seed0.dat", FileBytes("Already.dat"));
  const Bytes save = SaveFile({});
  Write(root / "save_file", "seed0.sav", save);
  // The second save carries the first one whole as its select-point save, so the nested form is
  // covered as well.
  Write(root / "save_file", "seed1.sav", SaveFile(save));
  AppSettingsDestroy();
  Write(root / "layer_save", "seed0.sav", LayerBlock());
  Write(root / "engine_state", "seed0.sav", EngineStateSection());
  // Message texts: markup, a wrap before a closing mark, a lone lead byte at the end.
  std::string wide;
  // 23 characters of two bytes each, 46 bytes in all, used to fill lines so that the text has to
  // wrap.
  for (int i = 0; i < 23; ++i) wide += "\x82\xa0";
  Write(root / "text_output", "seed0.txt", Text("\x8e\x52@r(1,\x82\xe2\x82\xdc)@m(3)\x82\xa0\x82\xa2\x82\xa4@rx@m"));
  Write(root / "text_output", "seed1.txt", Text(wide + "\x81\x42\x81\x40\x81\x40" + wide + wide + "\x81\x76\x82"));
  // Broken markup: an empty part after a comma, a bracket that is never closed, and a lead byte
  // directly before the closing bracket.
  Write(root / "text_output", "seed2.txt", Text("@r(0x2, \x82\xa0,)\r@m(010\n@r(\x82)"));
  return 0;
}
