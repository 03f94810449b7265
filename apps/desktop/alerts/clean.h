// Tidies a text from the service for a notification: control characters
// (U+0000–U+001F, U+007F–U+009F) become spaces, runs of white space become
// one space with none at either end, and a text of more than `limit`
// characters is cut to `limit` − 1 characters and "…". Invalid UTF-8 reads
// as U+FFFD. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>

namespace drive::alerts {

std::string clean(const std::string& text, std::size_t limit);

}  // namespace drive::alerts
