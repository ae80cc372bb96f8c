/*
 * Turns a local file or a block of encoded bytes into a clip. LoadLocalClip reads the file and
 * hands it to DecodeClip, which converts a WAV whole but decodes just the first chunks of an MP3
 * and leaves the rest to a ClipStream. Repeated calls to Step then fill the missing chunks, taking
 * the place playback asked for first. Chunks are marked ready only after their samples are
 * written, and audio that cannot be decoded becomes silence, so a stream always moves towards
 * completion.
 */
#include "platform/audio/ClipDecode.h"

#include <algorithm>
#include <cerrno>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/audio/Pcm.h"
#include "platform/audio/Wav.h"

namespace engine {
namespace audio {
namespace {

constexpr std::int64_t kFirstChunks = 4;  // decoded before the request is done (~0.35 s)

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

// Searches from `from` to the end, then wraps to the start: with 10 chunks and from 6 it tries 6
// to 9, then 0 to 5. Returns -1 when all are ready.
std::int64_t FirstMissing(const Pcm& p, std::int64_t from) {
  for (std::int64_t c = from; c < p.chunkCount; ++c)
    if (!p.ChunkReady(c)) return c;
  for (std::int64_t c = 0; c < from && c < p.chunkCount; ++c)
    if (!p.ChunkReady(c)) return c;
  return -1;
}

void FillSilence(Pcm& p, std::int64_t chunk) {
  std::int64_t a = chunk << Pcm::kChunkShift;
  // The last chunk may be short, so the fill stops at the clip's end.
  std::int64_t b = std::min(a + Pcm::kChunkFrames, p.frames);
  std::fill(p.samples.get() + a * p.channels, p.samples.get() + b * p.channels, std::int16_t{0});
  p.MarkReady(chunk);
}

}  // namespace

bool ClipStream::Step(std::int64_t chunks) {
  // The stream holds the frames weakly, so a background decode does not keep a dropped clip in
  // memory.
  std::shared_ptr<Pcm> p = pcm.lock();
  if (!p) return false;
  for (std::int64_t done = 0; done < chunks; ++done) {
    if (p->Complete()) return false;
    std::int64_t chunk = cursor >> Pcm::kChunkShift;
    // The exchange takes the request and clears it, so each seek is served once. With the cursor
    // at chunk 5 and 20 wanted, chunk 20 is decoded, then 21 and on to the end, and after that the
    // search wraps back to 5.
    std::int64_t want = p->wanted.exchange(-1);
    std::int64_t target = -1;
    if (want >= 0 && !p->ChunkReady(want)) target = want;
    else if (chunk >= p->chunkCount || p->ChunkReady(chunk)) target = FirstMissing(*p, chunk);
    // Seeks only on a jump; sequential chunks continue from the decoder's present place.
    if (target >= 0 && target != chunk) {
      cursor = target << Pcm::kChunkShift;
      if (!decoder->Seek(cursor)) {
        // Marking the chunk ready stops it being picked again. The next pass finds the cursor's
        // chunk ready, so it seeks afresh to another missing one.
        FillSilence(*p, target);
        continue;
      }
      chunk = target;
    }
    DecodeChunk(*p, chunk);
  }
  return !p->Complete();
}

// The cursor must be at the start of `chunk`, since writing begins at the cursor and not at the
// chunk number.
std::int64_t ClipStream::DecodeChunk(Pcm& p, std::int64_t chunk) {
  const std::int64_t end = std::min((chunk + 1) << Pcm::kChunkShift, p.frames);
  const int ch = p.channels;
  std::int64_t decoded = 0;
  buffer.resize(static_cast<std::size_t>(Pcm::kChunkFrames) * ch);
  while (cursor < end) {
    // A read may return fewer frames than asked, hence the loop; the limit keeps it from running
    // into the next chunk.
    long n = decoder->Read(buffer.data(), static_cast<long>(std::min<std::int64_t>(end - cursor, Pcm::kChunkFrames)));
    if (n <= 0) {
      // End of data and a decode error are treated alike: the rest of the chunk is zeroed and not
      // counted in the result, which lets DecodeClip notice a file without audio.
      std::fill(p.samples.get() + cursor * ch, p.samples.get() + end * ch, std::int16_t{0});
      cursor = end;
      break;
    }
    std::int16_t* dst = p.samples.get() + cursor * ch;
    for (long i = 0; i < n * ch; ++i) dst[i] = ToPcm16(buffer[i]);
    cursor += n;
    decoded += n;
  }
  p.MarkReady(chunk);
  if (cursor >= p.frames) cursor = p.frames;
  return decoded;
}

std::string ClipNameOf(const std::string& url) {
  // The query goes first because it may hold a slash itself: "a/b.mp3?p=x/y" gives "b.mp3".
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
    const std::int64_t frames = static_cast<std::int64_t>(wav.samples.size()) / wav.channels;
    pcm->Allocate(wav.channels, wav.sampleRate, frames);
    std::copy(wav.samples.begin(), wav.samples.end(), pcm->samples.get());
    pcm->MarkAllReady();
    return std::make_shared<AudioClip>(name, pcm, AudioDataLoadState::Loaded);
  }
  Mp3Layout layout;
  if (!WalkMp3(bytes->data(), bytes->size(), layout, error)) return nullptr;
  auto s = std::make_shared<ClipStream>();
  s->decoder = std::make_unique<Mp3Decoder>();
  if (!s->decoder->Open(bytes, layout.begin, layout.end, error)) return nullptr;
  auto pcm = std::make_shared<Pcm>();
  // The full length is allocated now, so the clip's length is final while most frames are still to
  // come.
  pcm->Allocate(s->decoder->channels(), s->decoder->rate(), s->decoder->length());
  s->pcm = pcm;
  // The first chunks must decode: a file of frames that yield no audio is corrupt.
  const std::int64_t first = std::min(kFirstChunks, pcm->chunkCount);
  std::int64_t decoded = 0;
  // A new stream's cursor is 0, so it keeps step with c. A clip of no frames also ends in the
  // error below.
  for (std::int64_t c = 0; c < first; ++c) decoded += s->DecodeChunk(*pcm, c);
  if (decoded == 0) {
    error = "corrupt (the frames decode to nothing)";
    return nullptr;
  }
  // A short MP3 that is already complete leaves `stream` untouched, and its decoder goes when this
  // function returns.
  if (!pcm->Complete()) stream = s;
  auto clip = std::make_shared<AudioClip>(name, pcm, AudioDataLoadState::Loaded);
  clip->SetLeadingSkip(s->decoder->leadingSkip());
  return clip;
}

std::shared_ptr<AudioClip> LoadLocalClip(const std::string& url, AudioType type, std::string& error,
                                         std::shared_ptr<ClipStream>& stream) {
  // A plain path has no "://" and passes.
  if (url.find("://") != std::string::npos && url.compare(0, 7, "file://") != 0) {
    error = "unsupported URL";
    return nullptr;
  }
  auto bytes = std::make_shared<Bytes>();
  if (!ReadAll(PathOf(url), *bytes, error)) return nullptr;
  return DecodeClip(ClipNameOf(PathOf(url)), type, bytes, error, stream);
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
  const std::size_t end = std::min(layout.end, layout.begin + kProbeBytes);
  // Copies from the start of the data, not from layout.begin, so the layout's offsets stay valid:
  // audio starting at byte 2000 of a large file is probed up to 67536.
  auto head = std::make_shared<const std::vector<std::uint8_t>>(data, data + end);
  audio::Mp3Decoder decoder;
  if (!decoder.Open(head, layout.begin, end, error)) return false;
  constexpr long kFrames = 1024;
  std::vector<float> out(static_cast<std::size_t>(kFrames * std::max(1, decoder.channels())));
  // A read may give 0 frames before the first audio, so up to four are tried; a negative result
  // ends the probe at once.
  for (int i = 0; i < 4; ++i) {
    const long n = decoder.Read(out.data(), kFrames);
    if (n > 0) return true;
    if (n < 0) break;
  }
  error = "the frames decode to nothing";
  return false;
}

}  // namespace engine
