/*
 * Flattens a chain of wrapped failures into text once, at construction, so describing an error
 * later only joins stored strings.
 */
#include "content/ContentException.h"

namespace Quorvan::Content {

namespace {
std::string MessageOf(const std::exception_ptr& e) {
  if (!e) return {};
  try {
    std::rethrow_exception(e);
  } catch (const ContentException& c) {
    // A nested ContentException contributes its whole chain; the std::exception handler below
    // would keep only its outermost message.
    return c.Describe();
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}
}  // namespace

// MessageOf reads the member, not the moved-from parameter, so cause_ must stay declared before
// causeMessage_.
ContentException::ContentException(const std::string& message, std::exception_ptr cause)
    : std::runtime_error(message), cause_(std::move(cause)), causeMessage_(MessageOf(cause_)) {}

ContentException::ContentException(const std::string& message, const std::string& causeMessage)
    : ContentException(message, std::make_exception_ptr(ContentException(causeMessage))) {}

std::string ContentException::Describe() const {
  if (causeMessage_.empty()) return what();
  return std::string(what()) + ": " + causeMessage_;
}

}  // namespace Quorvan::Content
