/*
 * Encodes generated signals to MP3 or WAV, loads them through the engine's clip calls and compares
 * the result with the source signal, a second decode or an expected error text. Load is the
 * blocking path behind many of the tests, and where streaming or seeking is checked its clip
 * serves as the whole decode to compare with. Other tests go through AudioClipRequest, whose
 * result is read after Wait, or use OpenAudioClip, IsMp3Audio and Mp3Decoder directly. Files are
 * written to names built by PathFor, or made by MakeMp3, so two tests must not use one name for
 * different content.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "AudioTestUtil.h"
#include "tests/support/HttpServer.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/Mp3.h"
#include "platform/audio/Pcm.h"

using namespace audiotest;
using engine::AudioClip;
using engine::AudioType;

namespace {

// The message goes through a local string, so a caller may pass no error pointer. When one is
// passed it is overwritten on success too, which keeps a reused string from showing the reason of
// an earlier load.
std::shared_ptr<AudioClip> Load(const std::string& path, std::string* error = nullptr,
                                AudioType type = AudioType::MPEG) {
  std::string e;
  auto clip = engine::LoadAudioClip("file://" + path, type, &e, true);
  if (error) *error = e;
  return clip;
}

// Signal-to-error ratio of decoded against original, in dB, over one channel, after
// the best gain (lame scales its input by up to 5% to leave headroom).
double Snr(const std::vector<float>& original, int channels, const AudioClip& clip, int channel) {
  // The signal is interleaved, so 88200 values in 2 channels are 44100 frames. The clip must hold
  // at least that many frames for the comparison to cover real audio, which is why the callers
  // check the sample count as well.
  const int n = static_cast<int>(original.size() / channels);
  auto decoded = clip.ReadFrames(0, n, channel);
  double oo = 0, od = 0;
  for (int i = 0; i < n; ++i) {
    double o = original[static_cast<size_t>(i) * channels + channel];
    oo += o * o;
    od += o * decoded[i];
  }
  // This is the least-squares gain: the sum of original times decoded over the sum of original
  // squared. A decode that is exactly 0.95 of the original gives gain 0.95 and no error, so a pure
  // level change costs nothing. The 1e-30 floor keeps a silent original from dividing by zero.
  const double gain = od / std::max(oo, 1e-30);
  double sig = 0, err = 0;
  for (int i = 0; i < n; ++i) {
    double o = gain * original[static_cast<size_t>(i) * channels + channel];
    sig += o * o;
    err += (o - decoded[i]) * (o - decoded[i]);
  }
  // The ratio is one of powers, hence 10 and not 20 times the logarithm. An error power of a
  // thousandth of the signal gives 30 dB. The floor on err makes a perfect match a large finite
  // number instead of infinity.
  return 10 * std::log10(sig / std::max(err, 1e-30));
}

std::vector<std::uint8_t> Id3v2(size_t pictureBytes, std::mt19937& rng) {
  // An ID3v2.3 tag with a title and an APIC cover whose bytes are full of 0xFF sync
  // patterns, so a loader that searched the tag for frames would find false ones.
  std::vector<std::uint8_t> frames;
  // Appends one ID3v2.3 frame: a four-letter id, the body size, two zero flag bytes and the body.
  // The size is a plain big-endian 32-bit number in this version, so 300 is written as 00 00 01
  // 2C, unlike the size in the tag header.
  auto frame = [&](const char* id, const std::vector<std::uint8_t>& body) {
    frames.insert(frames.end(), id, id + 4);
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 3; i >= 0; --i) frames.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    frames.push_back(0);
    frames.push_back(0);
    frames.insert(frames.end(), body.begin(), body.end());
  };
  std::string title = "\x00Cover test";
  frame("TIT2", std::vector<std::uint8_t>(title.begin(), title.end()));
  // The APIC body has a fixed order: a text encoding byte, the zero-terminated MIME type, the
  // picture type, the zero-terminated description and then the image bytes.
  std::vector<std::uint8_t> pic = {0};
  std::string mime = "image/jpeg";
  pic.insert(pic.end(), mime.begin(), mime.end());
  pic.push_back(0);
  pic.push_back(3);  // front cover
  pic.push_back(0);  // empty description
  // Bytes 0 and 1 of each group of seven are FF FB, which is how an MPEG-1 Layer III frame header
  // begins; the other five are random. A 400000-byte cover therefore holds more than 57000 false
  // frame starts.
  for (size_t i = 0; i < pictureBytes; ++i)
    pic.push_back(i % 7 == 0 ? 0xFF : i % 7 == 1 ? 0xFB : static_cast<std::uint8_t>(rng()));
  frame("APIC", pic);
  std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  uint32_t size = static_cast<uint32_t>(frames.size());
  // The tag size is written with seven bits a byte so that no size byte can look like a sync byte:
  // 300 is 2 * 128 + 44 and becomes 00 00 02 2C. It counts the frames after the ten-byte header,
  // not the header itself.
  for (int i = 3; i >= 0; --i) tag.push_back(static_cast<std::uint8_t>((size >> (7 * i)) & 0x7F));
  tag.insert(tag.end(), frames.begin(), frames.end());
  return tag;
}

using testsupport::HttpServer;

// One encoder setting and the quality it must reach. The name serves both as the name of the MP3
// and as the suffix of the test, so it must be unique in the list and hold nothing but letters,
// digits and underscores.
struct GoodFile {
  const char* name;
  int rate, channels;
  double seconds;
  const char* lameArgs;
  double minSnrDb;
};

class GoodMp3 : public ::testing::TestWithParam<GoodFile> {};

}  // namespace

TEST_P(GoodMp3, DecodesWithTheExactLengthAndInPlace) {
  const GoodFile& f = GetParam();
  // The pitch follows the sample rate, 440 Hz at 44100 and 110 Hz at 11025, so a period lasts
  // about 100 samples in every format. A shift of one sample is then the same phase error at each
  // rate.
  auto signal = Sine(f.rate, f.channels, f.seconds, 440.0 * f.rate / 44100);
  auto path = MakeMp3(f.name, signal, f.channels, f.rate, f.lameArgs);
  std::string error;
  auto clip = Load(path, &error);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->loadState(), engine::AudioDataLoadState::Loaded);
  EXPECT_EQ(clip->frequency(), f.rate);
  EXPECT_EQ(clip->channels(), f.channels);
  // Rounding is needed because a product such as 3.3 * 44100 may fall just beside the whole number
  // 145530, and a plain cast would then lose a frame.
  EXPECT_EQ(clip->samples(), static_cast<std::int64_t>(std::llround(f.seconds * f.rate)))
      << "gapless length: encoder delay and padding removed";
  EXPECT_NEAR(clip->lengthAsDouble(), f.seconds, 1e-6);
  // The reported song length counts from the file's first frame, as a file's duration
  // usually does: the gapless length plus LAME's 576-frame encoder delay and the
  // decoder's 529.
  EXPECT_EQ(clip->leadingSkip(), 576 + 529);
  // The two lengths differ by the 1105 skipped frames. At 44100 Hz that is about 0.025 s, so the
  // three-second file reports about 3.025 here while lengthAsDouble stays at 3.0.
  EXPECT_NEAR(clip->length(), f.seconds + (576.0 + 529.0) / f.rate, 1e-5);
  // A shift of one sample would cost the sine about 20 dB: this checks the alignment.
  for (int c = 0; c < f.channels; ++c) EXPECT_GT(Snr(signal, f.channels, *clip, c), f.minSnrDb) << "channel " << c;
}

// The list covers constant and variable bit rates, one and two channels, and rates from 11025 to
// 48000 Hz. The two settings with lower limits, 25 and 20 dB, are low-rate mono ones, where the
// encoder keeps less of the signal.
INSTANTIATE_TEST_SUITE_P(
    Formats, GoodMp3,
    ::testing::Values(GoodFile{"stereo44", 44100, 2, 3.0, "-b 128", 30},
                      GoodFile{"stereo48", 48000, 2, 2.5, "-b 192", 30},
                      GoodFile{"mono22", 22050, 1, 2.0, "-b 64", 30},
                      GoodFile{"mono48", 48000, 1, 1.7, "-b 96", 30},
                      GoodFile{"vbr44", 44100, 2, 3.3, "-V 2", 30},
                      GoodFile{"vbr22mono", 22050, 1, 2.2, "-V 5", 25},
                      GoodFile{"mpeg25_11k", 11025, 1, 2.0, "-b 32", 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3Load, TagsAndJunkAroundTheFramesStillLoad) {
  std::mt19937 rng(7);
  auto signal = Sine(44100, 2, 2.0, 440);
  auto bytes = ReadBytes(MakeMp3("plain", signal, 2, 44100, "-b 128"));
  std::vector<std::uint8_t> junk(5000);
  for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
  // A 0xFF every 97 bytes gives the frame search many places where a header might begin, in
  // addition to those that the random bytes form by chance. The loader has to pass over them and
  // settle on the real first frame.
  for (size_t i = 0; i < junk.size(); i += 97) junk[i] = 0xFF;  // lone sync bytes
  // An ID3v1 tag is exactly 128 bytes at the end of a file and starts with TAG; the text fields
  // are left as spaces.
  std::vector<std::uint8_t> id3v1(128, ' ');
  id3v1[0] = 'T', id3v1[1] = 'A', id3v1[2] = 'G';

  struct Case {
    const char* name;
    std::vector<std::uint8_t> before, after;
  };
  // The entries draw from the same generator in the order they are listed, because a braced list
  // is evaluated from left to right. Moving or adding an entry that uses rng changes the bytes of
  // those after it.
  std::vector<Case> cases = {
      {"cover", Id3v2(400000, rng), {}},
      {"junk", junk, {}},
      {"cover_then_junk", [&] { auto t = Id3v2(20000, rng); t.insert(t.end(), junk.begin(), junk.end()); return t; }(), {}},
      {"id3v1", {}, id3v1},
      {"zero_padding_after", {}, std::vector<std::uint8_t>(300, 0)},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = c.before;
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.insert(file.end(), c.after.begin(), c.after.end());
    std::string path = PathFor(std::string("wrapped_") + c.name + ".mp3");
    WriteBytes(path, file);
    std::string error;
    auto clip = Load(path, &error);
    ASSERT_NE(clip, nullptr) << c.name << ": " << error;
    // Two seconds at 44100 Hz are 88200 frames. An exact count shows that neither the tag nor the
    // padding was decoded as audio and that the gapless trimming still found its header behind the
    // leading bytes.
    EXPECT_EQ(clip->samples(), 88200) << c.name;
    EXPECT_GT(Snr(signal, 2, *clip, 0), 30) << c.name;
  }
}

TEST(Mp3Load, BadFilesFailWithAReason) {
  std::mt19937 rng(11);
  auto good = ReadBytes(MakeMp3("vbr_for_cuts", MarkedSignal(44100, 2, 4.0, {1.0}), 2, 44100, "-V 4"));
  auto cbr = ReadBytes(MakeMp3("cbr_for_cuts", Sine(44100, 2, 4.0, 440), 2, 44100, "-b 128"));
  // The cases below cut and overwrite by position. With more than 10000 bytes, the 3000 damaged
  // ones starting at the middle stay inside the file: for 10002 bytes they run from 5001 to 8000.
  ASSERT_GT(good.size(), 10000u);
  // 128 kbit/s at 44.1 kHz: 417 or 418 bytes a frame. Cut exactly after 50 frames past
  // the info frame, so only the frame count in the info header tells it is short.
  std::vector<std::uint8_t> cutAtFrame;
  {
    size_t pos = 0;
    int frames = 0;
    // Walks from header to header, adding each frame's size to reach the next one. The 51 steps
    // are the info frame and 50 audio frames. A header takes four bytes, so the walk stops when
    // fewer than that would be left.
    while (pos + 4 < cbr.size() && frames < 51) {
      engine::audio::MpegHeader h;
      ASSERT_TRUE(engine::audio::ParseMpegHeader(cbr.data() + pos, h));
      pos += h.frameBytes;
      ++frames;
    }
    cutAtFrame.assign(cbr.begin(), cbr.begin() + pos);
  }
  std::vector<std::uint8_t> random(20000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  // A single valid header is not enough to call a file MPEG audio. These four bytes parse, but
  // noise follows where the rest of the frame and the next header should be, and the expected
  // reason is the same as for plain noise.
  std::vector<std::uint8_t> headerThenNoise(good.begin(), good.begin() + 4);
  headerThenNoise.insert(headerThenNoise.end(), random.begin(), random.end());
  std::vector<std::uint8_t> damaged = good;
  // The length stays the same and the start stays intact, so the file opens as MPEG and is not
  // short. The fault can show only in the frames themselves, which is why the reason is corrupt
  // and not truncated.
  for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 3000; ++i) damaged[i] = static_cast<std::uint8_t>(rng());
  std::string text = "This is not an MP3 file, just some words.\n";
  std::vector<std::uint8_t> wav = engine::audio::EncodeWav16(ToPcm16(Sine(44100, 1, 0.5, 300)), 1, 44100);
  std::vector<std::uint8_t> id3Only = Id3v2(1000, rng);
  // The header still declares a tag of more than 1000 bytes while 500 are left. The loader must
  // notice that the tag runs past the end, and report a cut file instead of one without audio.
  std::vector<std::uint8_t> id3Cut(id3Only.begin(), id3Only.begin() + 500);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"empty", {}, "empty"},
      {"truncated_mid_frame", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() * 6 / 10 + 3), "truncated"},
      {"truncated_at_frame", cutAtFrame, "truncated"},
      {"text", std::vector<std::uint8_t>(text.begin(), text.end()), "not MPEG"},
      {"random", random, "not MPEG"},
      {"wav", wav, "not MPEG"},
      {"header_then_noise", headerThenNoise, "not MPEG"},
      {"damaged_middle", damaged, "corrupt"},
      {"tag_only", id3Only, "not MPEG"},
      {"tag_cut", id3Cut, "truncated"},
  };
  for (const Case& c : cases) {
    std::string path = PathFor(std::string("bad_") + c.name + ".mp3");
    WriteBytes(path, c.bytes);
    std::string error;
    auto clip = Load(path, &error);
    EXPECT_EQ(clip, nullptr) << c.name;
    // Looks for a part of the message, so the loader may add detail around it, but each kind of
    // damage must keep its own word.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  EXPECT_EQ(Load(PathFor("does_not_exist.mp3"), &error), nullptr);
  EXPECT_NE(error.find("not found"), std::string::npos) << error;
}

// A song of `minutes` made of one real frame repeated (8 kHz mono at 8 kbit/s: 72 ms a
// frame, no bit reservoir, so every copy decodes on its own).
std::vector<std::uint8_t> LongSong(double minutes) {
  // The encoder's -t leaves out the info frame, so the file carries no frame count and the loader
  // has to get the length from the frames themselves.
  auto short_ = ReadBytes(MakeMp3("long_song_frame", Sine(8000, 1, 2.0, 300), 1, 8000, "-b 8 --nores -t"));
  std::size_t pos = 0;
  engine::audio::MpegHeader h;
  for (int i = 0; i < 5; ++i) {  // past the first frames, into the steady tone
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a vector.
    EXPECT_TRUE(engine::audio::ParseMpegHeader(short_.data() + pos, h));
    pos += h.frameBytes;
  }
  EXPECT_TRUE(engine::audio::ParseMpegHeader(short_.data() + pos, h));
  const std::vector<std::uint8_t> frame(short_.begin() + pos, short_.begin() + pos + h.frameBytes);
  // The number of frames is cut to a whole one and then raised by one, so the song is never
  // shorter than asked. At 576 samples a frame, 29.5 minutes are 1770 s * 8000 / 576 = 24583.3,
  // giving 24584 frames or about 1770.05 s.
  const auto frames = static_cast<std::size_t>(minutes * 60 * h.sampleRate / h.samplesPerFrame) + 1;
  std::vector<std::uint8_t> song;
  song.reserve(frames * frame.size());
  for (std::size_t i = 0; i < frames; ++i) song.insert(song.end(), frame.begin(), frame.end());
  return song;
}

// The player keeps a song decoded whole: over 30 minutes it is refused from the frame
// count alone, by the loader and by the check a download or an import goes through.
TEST(Mp3Load, SongsOverThirtyMinutesAreRefused) {
  // Two lengths lie half a minute either side of the limit, and the third is 14 hours, far beyond
  // it.
  struct Case {
    double minutes;
    bool loads;
  } cases[] = {{29.5, true}, {30.5, false}, {14 * 60, false}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> song = LongSong(c.minutes);
    // The length in tenths of a minute keeps the names whole numbers and distinct: 295, 305 and
    // 8400.
    const std::string path = PathFor("long_" + std::to_string(static_cast<int>(c.minutes * 10)) + ".mp3");
    WriteBytes(path, song);
    std::string error;
    auto clip = engine::LoadAudioClip("file://" + path, AudioType::MPEG, &error);
    std::string probeError;
    // The probe gets the same bytes from memory that the loader reads from disk, and both must
    // decide alike. Otherwise a song could pass the download check and then fail to load.
    EXPECT_EQ(engine::IsMp3Audio(song.data(), song.size(), probeError), c.loads) << c.minutes << ": " << probeError;
    if (c.loads) {
      ASSERT_NE(clip, nullptr) << c.minutes << ": " << error;
      EXPECT_NEAR(clip->streamLengthAsDouble(), c.minutes * 60, 1.0) << c.minutes;
    } else {
      EXPECT_EQ(clip, nullptr) << c.minutes;
      EXPECT_NE(error.find("too long"), std::string::npos) << c.minutes << ": " << error;
      EXPECT_NE(error.find("30 minutes"), std::string::npos) << c.minutes << ": " << error;
      EXPECT_NE(probeError.find("too long"), std::string::npos) << c.minutes << ": " << probeError;
    }
    // The 14-hour song has about 700000 frames and takes tens of megabytes, so each file is
    // removed before the next is made.
    std::remove(path.c_str());
  }
}

TEST(Mp3Load, RequestIsPolledUntilDone) {
  auto path = MakeMp3("poll", Sine(44100, 2, 1.0, 440), 2, 44100, "-b 128");
  auto req = engine::AudioClipRequest::Get("file://" + path, AudioType::MPEG);
  auto early = req->clip();  // read before isDone: content only shows once done
  // The order of the two reads matters. If isDone came first, the request could finish between
  // them and clip would rightly be set. Not being done after the read proves that it was not done
  // during it either.
  if (!req->isDone()) {
    EXPECT_EQ(early, nullptr);
  }
  req->Wait();
  ASSERT_TRUE(req->ok()) << req->error();
  EXPECT_TRUE(req->error().empty());
  EXPECT_EQ(req->clip()->samples(), 44100);
  auto bad = engine::AudioClipRequest::Get("file://" + PathFor("missing.mp3"), AudioType::MPEG);
  bad->Wait();
  EXPECT_FALSE(bad->ok());
  EXPECT_EQ(bad->clip(), nullptr);
}

TEST(Mp3Load, SeekingAheadDecodesTheSameFrames) {
  // A long clip: its first chunks are ready at once, the rest streams in. Reading far
  // ahead makes the decoder jump there; the result must equal a straight decode.
  auto signal = MarkedSignal(44100, 2, 40.0, {5, 10, 20, 30, 35});
  auto path = MakeMp3("long", signal, 2, 44100, "-b 128");
  auto straight = Load(path);
  ASSERT_NE(straight, nullptr);
  auto req = engine::AudioClipRequest::Get("file://" + path, AudioType::MPEG);
  req->Wait();
  ASSERT_TRUE(req->ok());
  auto clip = req->clip();
  // The window starts 100 frames before the marker at 30 s, at frame 1322900, so the marker begins
  // at index 100 of the 1000 frames read.
  const std::int64_t at = 30 * 44100 - 100;
  clip->ReadFrames(at, 1000, 0);  // asks for the chunk
  const auto& pcm = *clip->pcm();
  // The first and the last frame of the window can lie in different chunks, so both must be ready
  // before the values are compared. The shift turns a frame position into a chunk number.
  while (!pcm.ChunkReady(at >> engine::audio::Pcm::kChunkShift) ||
         !pcm.ChunkReady((at + 999) >> engine::audio::Pcm::kChunkShift))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto a = clip->ReadFrames(at, 1000, 0), b = straight->ReadFrames(at, 1000, 0);
  double maxDiff = 0, peak = 0;
  for (int i = 0; i < 1000; ++i) {
    maxDiff = std::max(maxDiff, std::abs(double(a[i]) - b[i]));
    peak = std::max(peak, std::abs(double(b[i])));
  }
  // Without a loud sample in the window, two silent reads would agree and the difference below
  // would prove nothing.
  EXPECT_GT(peak, 0.5) << "the marker at 30 s is in the window";
  EXPECT_LT(maxDiff, 2e-3);
}

TEST(Mp3Load, ALongClipStreamsThroughABoundedWindow) {
  // Played through as the virtual device reads it (waiting for each chunk), with a seek
  // back and a lap from the end to the start: every frame equals the whole decode, and
  // the clip never holds much more than its window.
  using engine::audio::Pcm;
  auto signal = MarkedSignal(44100, 2, 40.0, {5, 10, 20, 30, 35});
  auto path = MakeMp3("long", signal, 2, 44100, "-b 128");
  auto whole = Load(path);
  ASSERT_NE(whole, nullptr);
  auto req = engine::AudioClipRequest::Get("file://" + path, AudioType::MPEG);
  req->Wait();
  ASSERT_TRUE(req->ok());
  Pcm& pcm = *req->clip()->pcm();
  ASSERT_TRUE(pcm.Streams());
  Pcm& ref = *whole->pcm();
  ASSERT_EQ(pcm.frames, ref.frames);
  // The most the clip may hold: the pinned chunks, those kept behind and ahead of the reader and
  // 32 to spare, at two channels of two bytes a frame. A further 16 bytes for each chunk of the
  // song allow for bookkeeping that grows with its length.
  const std::size_t bound = static_cast<std::size_t>(Pcm::kPinnedChunks + Pcm::kBehindChunks + Pcm::kAheadChunks + 32) *
                                Pcm::kChunkFrames * 2 * sizeof(std::int16_t) +
                            static_cast<std::size_t>(pcm.chunkCount) * 16;
  constexpr int kBlock = 1024;
  std::vector<float> l(kBlock), r(kBlock), el(kBlock), er(kBlock);
  std::size_t peak = 0;
  int mismatches = 0;
  // Reads both clips at the same positions in blocks of 1024 and counts the blocks that differ in
  // any sample. The last block is always full, so it may run past the end position. Memory is
  // sampled after each block to catch a peak in the middle of playing.
  auto play = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t f = from; f < to; f += kBlock) {
      pcm.Gather(f, kBlock, true, l.data(), r.data(), true, 0);
      ref.Gather(f, kBlock, true, el.data(), er.data());
      if (l != el || r != er) ++mismatches;
      peak = std::max(peak, pcm.MemoryBytes());
    }
  };
  play(0, pcm.frames);                               // to the end
  play(5 * 44100, 8 * 44100);                         // back to 5 s
  // The positions run on past the last frame without being wrapped here; Gather gets them as they
  // are, and both clips must give the same frames after the end.
  play(pcm.frames - 3 * 44100, pcm.frames + 2 * 44100);  // over the lap to the start
  EXPECT_EQ(mismatches, 0);
  EXPECT_LE(peak, bound);
  // The bound above is built from the window's own constants and would grow with them. This
  // compares with the whole decode instead, so a window as large as the song would fail.
  EXPECT_LT(pcm.MemoryBytes(), ref.MemoryBytes() / 2);
}

TEST(WavLoad, FormatsAndBadFiles) {
  auto sine = Sine(22050, 1, 0.25, 500);
  auto pcm16 = engine::audio::EncodeWav16(ToPcm16(sine), 1, 22050);
  WriteBytes(PathFor("mono.wav"), pcm16);
  std::string error;
  auto clip = Load(PathFor("mono.wav"), &error, AudioType::WAV);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_EQ(clip->channels(), 1);
  EXPECT_EQ(clip->samples(), static_cast<std::int64_t>(sine.size()));
  // The tolerance is two steps of a 16-bit sample, since one step is 1/32768. It leaves room for
  // the rounding when the sine is written.
  EXPECT_NEAR(clip->ReadFrames(100, 1, 0)[0], sine[100], 1.0 / 16384);

  // 32-bit float stereo, written by hand.
  std::vector<std::uint8_t> f = pcm16;
  {
    std::vector<float> st = Sine(48000, 2, 0.1, 1000);
    // Appends the lowest n bytes of x, least significant first, as WAV fields need: 48000 in four
    // bytes is 80 BB 00 00.
    auto le = [](std::vector<std::uint8_t>& v, uint32_t x, int n) {
      for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    f.clear();
    f.insert(f.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after itself: 4 bytes of WAVE, 24 of the format chunk, 8 of
    // the data chunk header and the samples. With 4800 stereo frames of 8 bytes that is 36 + 38400
    // = 38436.
    le(f, 36 + static_cast<uint32_t>(st.size() * 4), 4);
    f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format chunk in order: its length 16, format 3 for floating point, 2 channels, the rate,
    // the bytes a second, 8 bytes a frame and 32 bits a sample. The values depend on each other,
    // so a change of channels or sample size has to touch several.
    le(f, 16, 4), le(f, 3, 2), le(f, 2, 2), le(f, 48000, 4), le(f, 48000 * 8, 4), le(f, 8, 2), le(f, 32, 2);
    f.insert(f.end(), {'d', 'a', 't', 'a'});
    le(f, static_cast<uint32_t>(st.size() * 4), 4);
    for (float s : st) {
      uint32_t u;
      // Copying the bytes gets the bit pattern of the float without reading it through a pointer
      // of another type, which C++ does not allow.
      std::memcpy(&u, &s, 4);
      le(f, u, 4);
    }
    WriteBytes(PathFor("float.wav"), f);
    // With UNKNOWN the caller does not name the format, so the loader has to work it out for
    // itself.
    auto fc = Load(PathFor("float.wav"), &error, AudioType::UNKNOWN);
    ASSERT_NE(fc, nullptr) << error;
    EXPECT_EQ(fc->channels(), 2);
    EXPECT_EQ(fc->samples(), 4800);
    // Frame 10 of channel 1 sits at 10 * 2 + 1 = 21 in the interleaved signal, so a loader that
    // swapped the channels or lost the frame order would read another value.
    EXPECT_NEAR(fc->ReadFrames(10, 1, 1)[0], st[21], 1.0 / 16384);
  }
  // The first 36 bytes are the 12-byte RIFF header and the 24-byte format chunk, so the file
  // describes its audio but ends before the data chunk.
  std::vector<std::uint8_t> noData(pcm16.begin(), pcm16.begin() + 36);
  WriteBytes(PathFor("nodata.wav"), noData);
  EXPECT_EQ(Load(PathFor("nodata.wav"), &error, AudioType::WAV), nullptr);
  WriteBytes(PathFor("notwav.wav"), {'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(Load(PathFor("notwav.wav"), &error, AudioType::WAV), nullptr);
}

TEST(Mp3Load, OverHttp) {
  auto mp3 = ReadBytes(MakeMp3("http", Sine(44100, 2, 1.5, 440), 2, 44100, "-b 128"));
  // The song is built from a pair of iterators so that its zero bytes are kept; a C string would
  // end at the first one.
  HttpServer server({{"/songs/a.mp3", std::string(mp3.begin(), mp3.end())}, {"/songs/text.mp3", "hello"}});
  struct Case {
    std::string path;
    bool ok;
    const char* reason;
  };
  // The two failures come from different stages. The server has no entry for none.mp3, so the
  // download itself fails, while text.mp3 arrives whole and is refused by its content.
  for (const Case& c : {Case{"/songs/a.mp3", true, ""}, Case{"/songs/none.mp3", false, "download failed"},
                        Case{"/songs/text.mp3", false, "not MPEG"}}) {
    auto req = engine::AudioClipRequest::Get(server.Url(c.path), AudioType::MPEG);
    req->Wait();
    EXPECT_EQ(req->ok(), c.ok) << c.path << ": " << req->error();
    if (c.ok) {
      EXPECT_EQ(req->clip()->samples(), 66150);
    } else {
      EXPECT_NE(req->error().find(c.reason), std::string::npos) << req->error();
    }
  }
}

// The tools' load on the calling thread gives the clip a request gives: the same length,
// rate, channels and first frames, and the same reasons for what it cannot load.
TEST(Mp3Load, OpenOnTheCallingThreadMatchesTheRequest) {
  struct Good {
    const char* name;
    int rate, channels;
    double seconds;
    const char* lame;
  };
  // The two clips stand on either side of the check on fullyDecoded: 20 seconds is far more than
  // the start that is decoded on opening, while 0.3 seconds is complete at once.
  for (const Good& g : {Good{"open_vbr44", 44100, 2, 20.0, "-V 2"}, Good{"open_mono22", 22050, 1, 0.3, "-b 64"}}) {
    const std::string path = MakeMp3(g.name, Sine(g.rate, g.channels, g.seconds, 440), g.channels, g.rate, g.lame);
    std::string error;
    auto opened = engine::OpenAudioClip(path, AudioType::MPEG, &error);
    ASSERT_NE(opened, nullptr) << g.name << ": " << error;
    auto loaded = Load(path);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(opened->name(), loaded->name());
    EXPECT_EQ(opened->frequency(), g.rate);
    EXPECT_EQ(opened->channels(), g.channels);
    EXPECT_EQ(opened->samples(), loaded->samples()) << g.name;
    EXPECT_EQ(opened->leadingSkip(), loaded->leadingSkip()) << g.name;
    EXPECT_EQ(opened->streamLengthAsDouble(), loaded->streamLengthAsDouble()) << g.name;
    EXPECT_EQ(opened->ReadFrames(0, 4096, 0), loaded->ReadFrames(0, 4096, 0)) << g.name << ": the first chunk";
    // Only the start is decoded: a 20-second clip is not complete.
    EXPECT_EQ(opened->fullyDecoded(), g.seconds < 1) << g.name;
  }
  // A file URL is accepted as well as the bare path used above.
  EXPECT_NE(engine::OpenAudioClip("file://" + MakeMp3("open_url", Sine(44100, 1, 0.2, 440), 1, 44100, "-b 64"),
                                  AudioType::MPEG),
            nullptr);

  WriteBytes(PathFor("open_text.mp3"), {'h', 'i', '\n'});
  struct Bad {
    std::string url, reason;
  };
  for (const Bad& b : {Bad{PathFor("open_text.mp3"), "not MPEG"}, Bad{PathFor("open_missing.mp3"), "file not found"},
                       Bad{"http://127.0.0.1:9/a.mp3", "unsupported URL"}}) {
    std::string error;
    EXPECT_EQ(engine::OpenAudioClip(b.url, AudioType::MPEG, &error), nullptr) << b.url;
    EXPECT_NE(error.find(b.reason), std::string::npos) << b.url << ": " << error;
  }
  // A FIFO is refused for what it is, whatever errno an earlier call on this thread left.
  const std::string fifo = PathFor("open_fifo.mp3");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The file exists, so a message built from this leftover errno would wrongly say that it was not
  // found. The exact comparison below rules that out.
  errno = ENOENT;
  std::string error;
  EXPECT_EQ(engine::OpenAudioClip(fifo, AudioType::MPEG, &error), nullptr);
  EXPECT_EQ(error, "not a regular file");
  ::unlink(fifo.c_str());
}

TEST(WavLoad, SeveralAskedForAtOnceComeBackInOrderAndFailAlone) {
  std::vector<std::string> urls;
  const int rates[] = {8000, 11025, 22050};
  for (int i = 0; i < 3; ++i) {
    const std::string path = PathFor("batch" + std::to_string(i) + ".wav");
    WriteBytes(path, engine::audio::EncodeWav16(ToPcm16(Sine(rates[i], 1, 0.05 * (i + 1), 440)), 1, rates[i]));
    urls.push_back("file://" + path);
    // The missing file goes in after the second good one, so the requests are good, good, missing,
    // good and the failure has index 2. A good request on each side shows that it does not spoil
    // its neighbours.
    if (i == 1) urls.push_back("file://" + PathFor("batch-missing.wav"));
  }
  auto reqs = engine::AudioClipRequest::GetAll(urls, AudioType::WAV);
  ASSERT_EQ(reqs.size(), urls.size());
  for (size_t i = 0; i < reqs.size(); ++i) {
    reqs[i]->Wait();
    EXPECT_EQ(reqs[i]->url(), urls[i]);
  }
  EXPECT_FALSE(reqs[2]->ok());
  EXPECT_FALSE(reqs[2]->error().empty());
  int i = 0;
  // Here r is the place in the request list and i the number of the good file, which part ways
  // after the missing one: request 3 is file 2. Different rates and lengths make a swapped result
  // visible, as file 0 has 400 samples at 8000 Hz.
  for (size_t r : {0u, 1u, 3u}) {
    ASSERT_TRUE(reqs[r]->ok()) << reqs[r]->error();
    EXPECT_EQ(reqs[r]->clip()->frequency(), rates[i]);
    EXPECT_EQ(reqs[r]->clip()->samples(), std::llround(0.05 * (i + 1) * rates[i]));
    ++i;
  }
  EXPECT_TRUE(engine::AudioClipRequest::GetAll({}, AudioType::WAV).empty());
}

TEST(Mp3Load, AChunkDecodedAfterASeekHoldsTheSamplesOfTheWholeDecode) {
  // The background decode jumps to the chunk the mixer wants first; what it decodes there
  // must be what a decode from the start gives, or the samples heard would follow the
  // timing of the decoder's thread.
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
      ReadBytes(MakeMp3("seek_chunks", Sine(44100, 2, 6.0, 523.25, 0.4), 2, 44100, "-b 128")));
  engine::audio::Mp3Decoder whole;
  std::string error;
  ASSERT_TRUE(whole.Open(bytes, 0, bytes->size(), error)) << error;
  const int ch = whole.channels();
  std::vector<float> all(static_cast<std::size_t>(whole.length()) * ch);
  std::int64_t got = 0;
  while (got < whole.length()) {
    // Chunk by chunk, as the background decode reads.
    long n = whole.Read(all.data() + got * ch, static_cast<long>(std::min<std::int64_t>(4096, whole.length() - got)));
    // A read may return fewer frames than asked, so the loop goes by what it got. Stopping at zero
    // or less keeps a decoder that makes no progress from looping forever.
    ASSERT_GT(n, 0);
    got += n;
  }
  constexpr std::int64_t kChunk = 4096;
  // One decoder jumping about, as the background decode does: ahead, back, ahead again.
  engine::audio::Mp3Decoder d;
  ASSERT_TRUE(d.Open(bytes, 0, bytes->size(), error)) << error;
  // The division drops the partial chunk at the end, so every chunk tested is full. Six seconds
  // are 264600 frames, which gives 64 chunks.
  const std::int64_t chunks = whole.length() / kChunk;
  // With 64 chunks the order is 0, 1, 32, 2, 63, 21, 22, 5, 35. It mixes long jumps both ways with
  // steps to the very next chunk, where the decoder already stands at the right frame. State left
  // over from one position would show in the next.
  for (std::int64_t c : {std::int64_t{0}, std::int64_t{1}, chunks / 2, std::int64_t{2}, chunks - 1, chunks / 3,
                         chunks / 3 + 1, std::int64_t{5}, chunks / 2 + 3}) {
    const std::int64_t at = c * kChunk;
    SCOPED_TRACE(at);
    ASSERT_TRUE(d.Seek(at));
    std::vector<float> part(static_cast<std::size_t>(kChunk) * ch);
    std::int64_t have = 0;
    while (have < kChunk) {
      long n = d.Read(part.data() + have * ch, static_cast<long>(kChunk - have));
      ASSERT_GT(n, 0);
      have += n;
    }
    int differ = 0;
    // The samples are compared for exact equality, with no tolerance, because the same frames must
    // give the same values whatever was decoded before. Counting the differences gives one message
    // for a chunk instead of thousands.
    for (std::size_t i = 0; i < part.size(); ++i) differ += part[i] != all[static_cast<std::size_t>(at) * ch + i];
    EXPECT_EQ(differ, 0) << "of " << part.size() << " samples";
  }
}
