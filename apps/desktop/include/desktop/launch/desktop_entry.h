// The values of desktop entries this program writes (its autostart entry
// and its link handler's entry), as the desktop entry format reads them.
//
// A string value escapes "\" as "\\", line breaks, tabs and carriage
// returns as "\n", "\t", "\r", and a leading space as "\s".
//
// An Exec argument is the program path in double quotes, with "\"", "`",
// "$" and "\" inside taking a backslash and every "%" written "%%" (a field
// code otherwise); the whole is then a string value, so each of those
// backslashes is doubled again. Launchers hand the program exactly the
// path it was given, whatever it holds.
//
// The program of an Exec line is its quoted path, started through "env"
// when the path holds a "%": GLib checks that the program exists before it
// turns "%%" back into "%", and refuses the entry otherwise.
//
// Pure functions.
#pragma once

#include <string>

namespace drive::launch {

std::string entry_string(const std::string& text);
std::string exec_quoted(const std::string& argument);
std::string exec_program(const std::string& path);

}  // namespace drive::launch
