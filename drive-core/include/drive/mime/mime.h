// Media type of a file from its name's extension alone, by one fixed table
// (the content is never looked at). Pure function, any thread.
#pragma once

#include <string_view>

namespace drive::mime {

// The text after the last '.', ASCII-lower-cased, looked up in the table;
// "application/octet-stream" for no dot, an empty or an unknown extension.
// The result is a static text.
std::string_view guess(std::string_view name);

}  // namespace drive::mime
