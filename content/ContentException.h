// The error type of the content pipeline (MIDI reader, decryption, note generator).
// A failure is raised with a short message text ("Midi Failed to Load!") and, when it wraps
// a lower failure, that failure as its cause ("Not a valid midi file!").
#pragma once
#include <exception>
#include <stdexcept>
#include <string>

namespace Quorvan::Content {

class ContentException : public std::runtime_error {
 public:
  explicit ContentException(const std::string& message, std::exception_ptr cause = nullptr);
  // Convenience: a cause that is itself a plain ContentException with `causeMessage`.
  ContentException(const std::string& message, const std::string& causeMessage);

  // The wrapped failure, or null.
  const std::exception_ptr& Cause() const { return cause_; }
  // what() of the wrapped failure; "" when there is none.
  const std::string& CauseMessage() const { return causeMessage_; }
  // The whole chain, outermost first: "Midi Failed to Load!: Not a valid midi file!".
  std::string Describe() const;

 private:
  std::exception_ptr cause_;
  std::string causeMessage_;
};

}  // namespace Quorvan::Content
