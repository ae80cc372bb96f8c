// Local date-time texts as the preference store keeps them: ISO 8601 local time without
// a zone, "2026-12-23T14:05:00". A text that does not parse reads as absent.
#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace DateTime {

std::time_t Now();
// The local date-time text of `t`.
std::string Format(std::time_t t);
// The time of a local date-time text; nothing unless the text is exactly
// "YYYY-MM-DDTHH:MM:SS" naming a real date and time.
std::optional<std::time_t> Parse(std::string_view text);
// The text of now minus one day: the default of a gift time never stored, so that the
// gift is available at once.
std::string DayBeforeNow();

}  // namespace DateTime
