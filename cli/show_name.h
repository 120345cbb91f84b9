// Names from the archive, made safe to print: shown, never obeyed by the terminal.
#pragma once

#include <string>
#include <string_view>

// The text with every byte that could drive a terminal escaped. Printable UTF-8 (Russian too)
// stays as it is. A backslash becomes "\\"; a line feed, tab and carriage return "\n", "\t",
// "\r"; every other byte below 0x20, 0x7F, each byte of a C1 control (U+0080 to U+009F) and
// each byte that is not part of valid UTF-8 "\xHH" (two lower-case hex digits). So each
// backslash in the result starts an escape, and the name's bytes can be read back from it.
std::string ShowName(std::string_view strText);
