/*
 * Builds Exec values for desktop entry files in two layers: Exec quoting goes on first, then the
 * general string escapes, which a reader undoes first.
 */
#include "desktop/launch/desktop_entry.h"

namespace drive::launch {

std::string entry_string(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::string exec_quoted(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  // The quoting backslashes get escaped again here: a$b becomes "a\$b", then "a\\$b" in the file.
  return entry_string(quoted + "\"");
}

std::string exec_program(const std::string& path) {
  return (path.find('%') != std::string::npos ? "env " : "") + exec_quoted(path);
}

}  // namespace drive::launch
