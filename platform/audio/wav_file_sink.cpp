// The WAV file sink: a thread mixes as much sound as the program's clock has
// moved on since the sink opened and appends it to the file.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/system/atomic_file.h"
#include "platform/system/clock.h"

namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 4;
// The data chunk's size must fit its 32-bit field.
constexpr uint64_t kMaxFrames = (0xFFFFFFFFull - kHeaderBytes) / kFrameBytes;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> Header(uint32_t dataBytes) {
  std::vector<uint8_t> h(kHeaderBytes, 0);
  std::copy_n("RIFF", 4, h.begin());
  // The RIFF size leaves out the 8 bytes up to and including its own field, so it is the other 36
  // header bytes plus the data.
  Put32(&h[4], 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, h.begin() + 8);
  Put32(&h[16], 16);
  Put16(&h[20], 1);
  Put16(&h[22], AudioMixer::kChannels);
  Put32(&h[24], AudioMixer::kRate);
  Put32(&h[28], AudioMixer::kRate * kFrameBytes);
  Put16(&h[32], kFrameBytes);
  Put16(&h[34], 16);
  std::copy_n("data", 4, h.begin() + 36);
  Put32(&h[40], dataBytes);
  return h;
}

class WavFileSink : public AudioSink {
 public:
  WavFileSink(AudioMixer& mixer, const std::string& path) : mixer_(mixer), path_(path), file_(path) {}

  // Writes a header with a data size of 0 to hold the first 44 bytes; the destructor overwrites it
  // once the length is known. started_ is set only after that write succeeds, so a sink that
  // failed to start has nothing to join or commit when destroyed.
  bool Start() {
    if (!file_.IsOpen() || !file_.Append(Header(0))) return false;
    start_ = ClockMs();
    started_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  ~WavFileSink() override {
    if (!started_) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    // Joining before the lines below makes frames_ final and lets failed_ be read without a lock.
    if (thread_.joinable()) thread_.join();
    // The product fits 32 bits because Run never goes past kMaxFrames.
    const uint32_t dataBytes = static_cast<uint32_t>(frames_.load() * kFrameBytes);
    if (failed_ || !file_.WriteAt(0, Header(dataBytes)) || !file_.Commit())
      std::fprintf(stderr, "Fernmoor: cannot write %s\n", path_.c_str());
  }

  uint64_t Frames() const { return frames_.load(); }

 private:
  void Run() {
    std::vector<int16_t> block(static_cast<size_t>(AudioMixer::kStepFrames) * AudioMixer::kChannels);
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
      // The cast keeps the difference modulo 2^32, so a wrapped clock still gives the right span:
      // from 0xFFFFFFF0 to 0x10 is 32 ms.
      const uint64_t elapsed = static_cast<uint32_t>(ClockMs() - start_);
      // Counting from the start, not from the last wake-up, keeps rounding from adding up. After
      // 250 ms, 11025 frames are due: ten steps of 1024 and one of 785.
      const uint64_t due = std::min(elapsed * AudioMixer::kRate / 1000, kMaxFrames);
      // Mixing and file writing run without the lock, so the destructor can set stop_ meanwhile.
      // The inner loop does not look at stop_ and first catches up to the due count.
      hold.unlock();
      while (!failed_ && frames_.load() < due) {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(due - frames_.load(), AudioMixer::kStepFrames));
        mixer_.Render(block.data(), count);
        if (!file_.Append({reinterpret_cast<const uint8_t*>(block.data()), count * kFrameBytes})) failed_ = true;
        frames_.fetch_add(count);
      }
      hold.lock();
      // Looks at the clock again about every 5 ms; the predicate ends the wait at once when stop_
      // is already set.
      wake_.wait_for(hold, std::chrono::milliseconds(5), [this] { return stop_; });
    }
  }

  AudioMixer& mixer_;
  std::string path_;
  AtomicFileWriter file_;
  uint32_t start_ = 0;
  bool started_ = false;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool failed_ = false;  // written by the sink's thread only, read after it ended
  std::atomic<uint64_t> frames_{0};
};

}  // namespace

std::unique_ptr<AudioSink> WavFileSinkOpen(AudioMixer& mixer, const std::string& path, std::string* error) {
  auto sink = std::make_unique<WavFileSink>(mixer, path);
  if (!sink->Start()) {
    if (error) *error = "cannot write " + path;
    return nullptr;
  }
  return sink;
}

uint64_t WavFileSinkFrames(const AudioSink& sink) {
  const auto* wav = dynamic_cast<const WavFileSink*>(&sink);
  return wav ? wav->Frames() : 0;
}
