/*
 * Turns a path or encoded bytes into a clip that can start at once, and decodes the rest in small
 * steps. LoadLocalClip decodes a regular MP3 file from its descriptor and sends other local files
 * through DecodeClip as bytes in memory. Both MP3 routes meet in Mp3Clip, which decodes the first
 * chunks and hands the remainder back as a ClipStream. Its owner then calls Step again and again;
 * each chunk goes from the decoder into a fresh block and is published to the Pcm. A ClipStream
 * has no lock, so one thread at a time may step it.
 */
#include "platform/audio/ClipDecode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Wav.h"

namespace engine {
namespace audio {
namespace {

std::string PathOf(const std::string& url) {
  const std::string file = "file://";
  if (url.compare(0, file.size(), file) == 0) return url.substr(file.size());
  return url;
}

bool ReadAll(const std::string& path, Bytes& out, std::string& error) {
  std::string why;
  errno = 0;  // a refused FIFO or folder sets none: an older ENOENT must not show through
  if (!ReadFile(path, out, &why)) {
    error = errno == ENOENT ? "file not found" : why;
    return false;
  }
  if (out.empty()) {
    error = "empty file";
    return false;
  }
  return true;
}

// Searches from the given chunk to the end, then wraps to the start; -1 means none is missing.
// With 10 chunks, a start at 6 and only 4 and 5 missing, the answer is 4.
std::int64_t FirstMissing(const Pcm& p, std::int64_t from) {
  for (std::int64_t c = from; c < p.chunkCount; ++c)
    if (!p.ChunkReady(c)) return c;
  for (std::int64_t c = 0; c < from && c < p.chunkCount; ++c)
    if (!p.ChunkReady(c)) return c;
  return -1;
}

// A streamed clip's next chunk to decode: the first missing one ahead of a head (from
// `from` on when it is ahead of one), then of the start.
std::int64_t NextForHeads(const Pcm& p, std::int64_t from) {
  auto firstIn = [&](std::int64_t a, std::int64_t b) -> std::int64_t {
    a = std::max<std::int64_t>(a, 0);
    b = std::min(b, p.chunkCount);
    for (std::int64_t c = a; c < b; ++c)
      if (!p.ChunkReady(c)) return c;
    return -1;
  };
  std::int64_t starts[Pcm::kHeads + 1];
  int n = 0;
  for (const auto& h : p.heads)
    if (h.load(std::memory_order_relaxed) >= 0) starts[n++] = h.load(std::memory_order_relaxed);
  if (p.lastWanted.load(std::memory_order_relaxed) >= 0) starts[n++] = p.lastWanted.load(std::memory_order_relaxed);
  // Going on from the decoder's place comes first, as it needs no seek. With a head at chunk 10
  // and the decoder at 12, inside the window, chunk 12 is tried before 10 and 11, which the next
  // loop picks up.
  for (int i = 0; i < n; ++i)
    if (from >= starts[i] && from < starts[i] + Pcm::kAheadChunks) {
      const std::int64_t c = firstIn(from, starts[i] + Pcm::kAheadChunks);
      if (c >= 0) return c;
    }
  for (int i = 0; i < n; ++i) {
    const std::int64_t c = firstIn(starts[i], starts[i] + Pcm::kAheadChunks);
    if (c >= 0) return c;
  }
  // With no head set, a full window from the start is kept ready; otherwise only the pinned chunks
  // are. A result of -1 tells Step that nothing is to do.
  return firstIn(0, n == 0 ? Pcm::kAheadChunks : Pcm::kPinnedChunks);
}

// Publishes a chunk that could not be decoded, so that it counts as ready and Step does not choose
// it for ever.
void FillSilence(Pcm& p, std::int64_t chunk) {
  auto block = p.NewBlock();
  std::fill(block.get(), block.get() + Pcm::kChunkFrames * p.channels, std::int16_t{0});
  p.Publish(chunk, std::move(block));
}

constexpr std::int64_t kFirstChunks = 4;  // decoded before the request is done (~0.35 s)

}  // namespace

bool ClipStream::Step(std::int64_t chunks, bool* idle) {
  if (idle) *idle = true;
  // The lock keeps the samples alive for this step only; once their last owner lets go, the next
  // step ends the stream.
  std::shared_ptr<Pcm> p = pcm.lock();
  if (!p) return false;
  const bool streams = p->Streams();
  for (std::int64_t done = 0; done < chunks; ++done) {
    if (!streams && p->Complete()) return false;
    std::int64_t chunk = cursor >> Pcm::kChunkShift;
    // The exchange takes a seek's request exactly once; lastWanted remembers the place, so
    // NextForHeads goes on from there in later rounds.
    std::int64_t want = p->wanted.exchange(-1);
    if (want >= 0) p->lastWanted.store(want, std::memory_order_relaxed);
    std::int64_t target = -1;
    if (want >= 0 && !p->ChunkReady(want)) target = want;
    else if (!streams) target = chunk < p->chunkCount && !p->ChunkReady(chunk) ? chunk : FirstMissing(*p, chunk);
    else target = NextForHeads(*p, chunk);
    if (target < 0) break;
    if (idle) *idle = false;
    if (target != chunk) {
      cursor = target << Pcm::kChunkShift;
      if (!decoder->Seek(cursor)) {
        FillSilence(*p, target);
        // The held list must name each chunk a streamed clip has published, silent ones too, or
        // the clean-up below would never drop them.
        held.push_back(target);
        continue;
      }
    }
    DecodeChunk(*p, target);
  }
  if (streams) {
    // Chunks no head needs any more are dropped.
    std::erase_if(held, [&](std::int64_t c) {
      if (p->Wanted(c)) return false;
      p->Drop(c);
      return true;
    });
  }
  // While a clip streams, the stream stays alive even with nothing to do, because a head may move
  // at any time.
  return streams || !p->Complete();
}

std::int64_t ClipStream::DecodeChunk(Pcm& p, std::int64_t chunk) {
  const std::int64_t first = chunk << Pcm::kChunkShift;
  const std::int64_t end = std::min(first + Pcm::kChunkFrames, p.frames);
  const int ch = p.channels;
  std::int64_t decoded = 0;
  auto block = p.NewBlock();
  while (cursor < end) {
    long n = decoder->Read(block.get() + (cursor - first) * ch, static_cast<long>(end - cursor));
    // The end of the data and a decoder error are treated alike. The silence is left out of the
    // decoded count, by which Mp3Clip tells a corrupt file.
    if (n <= 0) {
      std::fill(block.get() + (cursor - first) * ch, block.get() + (end - first) * ch, std::int16_t{0});
      cursor = end;
      break;
    }
    cursor += n;
    decoded += n;
  }
  p.Publish(chunk, std::move(block));
  if (p.Streams()) held.push_back(chunk);
  if (cursor >= p.frames) cursor = p.frames;
  return decoded;
}

// The query is cut before the last slash is sought, so "music/a.mp3?from=x/y" gives "a.mp3" and
// not "y".
std::string ClipNameOf(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::shared_ptr<AudioClip> DecodeClip(const std::string& name, AudioType type, const std::shared_ptr<Bytes>& bytes,
                                      std::string& error, std::shared_ptr<ClipStream>& stream) {
  if (type == AudioType::UNKNOWN)
    type = bytes->size() >= 12 && std::equal(bytes->begin(), bytes->begin() + 4, "RIFF") ? AudioType::WAV
                                                                                     : AudioType::MPEG;
  if (type == AudioType::WAV) {
    WavData wav;
    if (!ParseWav(bytes->data(), bytes->size(), wav, error)) return nullptr;
    auto pcm = std::make_shared<Pcm>();
    // Samples are interleaved: 88200 of them in 2 channels make 44100 frames.
    const std::int64_t frames = static_cast<std::int64_t>(wav.samples.size()) / wav.channels;
    pcm->Allocate(wav.channels, wav.sampleRate, frames);
    pcm->Fill(wav.samples.data());
    return std::make_shared<AudioClip>(name, pcm, AudioDataLoadState::Loaded);
  }
  Mp3Layout layout;
  if (!WalkMp3(bytes->data(), bytes->size(), layout, error)) return nullptr;
  auto decoder = std::make_unique<Mp3Decoder>();
  if (!decoder->Open(layout, bytes, error, Mp3Decoder::Output::Pcm16)) return nullptr;
  return Mp3Clip(name, std::move(decoder), error, stream);
}

std::shared_ptr<AudioClip> Mp3Clip(const std::string& name, std::unique_ptr<Mp3Decoder> decoder, std::string& error,
                                   std::shared_ptr<ClipStream>& stream) {
  auto s = std::make_shared<ClipStream>();
  s->decoder = std::move(decoder);
  auto pcm = std::make_shared<Pcm>();
  pcm->Allocate(s->decoder->channels(), s->decoder->rate(), s->decoder->length());
  s->pcm = pcm;
  // The first chunks must decode: a file of frames that yield no audio is corrupt.
  const std::int64_t first = std::min(kFirstChunks, pcm->chunkCount);
  std::int64_t decoded = 0;
  for (std::int64_t c = 0; c < first; ++c) decoded += s->DecodeChunk(*pcm, c);
  if (decoded == 0) {
    error = "corrupt (the frames decode to nothing)";
    return nullptr;
  }
  if (!pcm->Complete()) stream = s;
  // Loaded means ready to play here, not decoded to the end.
  auto clip = std::make_shared<AudioClip>(name, pcm, AudioDataLoadState::Loaded);
  clip->SetLeadingSkip(s->decoder->leadingSkip());
  return clip;
}

std::shared_ptr<AudioClip> LoadLocalClip(const std::string& url, AudioType type, std::string& error,
                                         std::shared_ptr<ClipStream>& stream) {
  if (url.find("://") != std::string::npos && url.compare(0, 7, "file://") != 0) {
    error = "unsupported URL";
    return nullptr;
  }
  const std::string path = PathOf(url);
  if (type != AudioType::WAV) {
    // A regular MP3 file is read as it is decoded, never held whole.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    char head[4] = {};
    // Folders, FIFOs, short files and WAV data fall through to ReadAll below. O_NONBLOCK above
    // keeps the open from waiting for a FIFO's writer, and pread leaves the file offset at 0.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 12 &&
        ::pread(fd, head, 4, 0) == 4 && std::memcmp(head, "RIFF", 4) != 0) {
      Mp3Layout layout;
      auto decoder = std::make_unique<Mp3Decoder>();
      if (!WalkMp3File(fd, static_cast<std::size_t>(st.st_size), layout, error)) {
        ::close(fd);
        return nullptr;
      }
      // The descriptor is handed over here; this function closes it only on paths that never reach
      // this call.
      if (!decoder->OpenFile(fd, layout, error, Mp3Decoder::Output::Pcm16)) return nullptr;
      return Mp3Clip(ClipNameOf(path), std::move(decoder), error, stream);
    }
    if (fd >= 0) ::close(fd);
  }
  auto bytes = std::make_shared<Bytes>();
  if (!ReadAll(path, *bytes, error)) return nullptr;
  return DecodeClip(ClipNameOf(path), type, bytes, error, stream);
}

void LogClipFailure(const std::string& url, const std::string& error) {
  LogWarning("audio: cannot load " + url + ": " + error);
}

}  // namespace audio

std::shared_ptr<AudioClip> OpenAudioClip(const std::string& pathOrUrl, AudioType type, std::string* error) {
  std::string why;
  std::shared_ptr<audio::ClipStream> rest;  // dropped: only the first chunks are decoded
  auto clip = audio::LoadLocalClip(pathOrUrl, type, why, rest);
  if (!clip) {
    audio::LogClipFailure(pathOrUrl, why);
    if (error) *error = why;
  }
  return clip;
}

bool IsMp3Audio(const std::uint8_t* data, std::size_t size, std::string& error) {
  audio::Mp3Layout layout;
  if (!audio::WalkMp3(data, size, layout, error)) return false;
  // Decoding the first frames is enough to tell audio from frames that only look right.
  constexpr std::size_t kProbeBytes = 64 * 1024;
  // The limit counts from the first frame, not from the start of the data: with frames beginning
  // at 200000, the probe ends at 265536 at most. The copy still starts at byte 0, so the layout's
  // offsets hold.
  const std::size_t end = std::min(layout.end, layout.begin + kProbeBytes);
  auto head = std::make_shared<const std::vector<std::uint8_t>>(data, data + end);
  audio::Mp3Decoder decoder;
  if (!decoder.Open(head, layout.begin, end, error)) return false;
  constexpr long kFrames = 1024;
  std::vector<float> out(static_cast<std::size_t>(kFrames * std::max(1, decoder.channels())));
  for (int i = 0; i < 4; ++i) {
    const long n = decoder.Read(out.data(), kFrames);
    if (n > 0) return true;
    if (n < 0) break;
  }
  error = "the frames decode to nothing";
  return false;
}

}  // namespace engine
