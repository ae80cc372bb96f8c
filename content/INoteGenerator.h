// Quorvan::Data::INoteGenerator: turns note content into a note list.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "content/NoteData.h"

namespace Quorvan::Data {

class INoteGenerator {
 public:
  using ProgressCallback = std::function<void(float progress, const std::vector<NoteData>& notes)>;
  using CompleteCallback = std::function<void(std::vector<NoteData> notes)>;
  using ErrorCallback = std::function<void(const std::string& message)>;

  virtual ~INoteGenerator() = default;
  // Every callback may be empty; all of them run before GenerateNotes returns.
  virtual void GenerateNotes(std::span<const std::uint8_t> source, Difficulty difficult,
                             ProgressCallback OnProgress, CompleteCallback OnComplete,
                             ErrorCallback OnError) = 0;
};

}  // namespace Quorvan::Data
