// Text from outside (a server's reason phrase, a fault, a realm, a reply value) made
// safe to show: control characters become visible escapes, so that none of them can
// move the cursor, overwrite a line or send a command to the terminal.
#pragma once

#include <string>
#include <string_view>

namespace consulta {

// The text with every C0 control character except the line feed, DEL, and every C1
// control character written as a visible escape: "\r" and "\t" for carriage return
// and tab, "\xHH" for the other bytes (ESC is "\x1b"), and "\u0080" to "\u009f" for C1
// characters encoded in UTF-8. A byte 0x80 to 0x9f that is not part of a UTF-8
// sequence is a C1 control on an 8-bit terminal and shows as "\xHH" too. Everything
// else, backslashes included, is kept as it is.
std::string EscapeControlCharacters(std::string_view text);

// The same for text shown as one line of a reply (a field's value, a log line): a line
// feed is written "\n" too, so that a value cannot forge a line of its own, and the
// bidirectional controls U+202A to U+202E and U+2066 to U+2069, which would reorder what
// follows them on screen, are written "\u202a" to "\u2069".
std::string EscapeForOneLine(std::string_view text);

// The same as EscapeControlCharacters for a failure's message, shown on as many lines as
// it has: a carriage return right before a line feed (the line break of the library's
// own messages, such as the one before the line number of an XML error) is left out,
// so that the pair shows as the line break it is; any other one is written "\r".
std::string EscapeMessage(std::string_view text);

}  // namespace consulta
