// The text that the failure message box shows for a failure's message.
#pragma once

#include <exception>
#include <string>

namespace consulta {

// The message with "." appended when it is not empty and the code of its last
// character is above that of "." (so a message ending in ".", a space, a control
// character or one of "!" to "-" stays unchanged). Characters beyond ASCII count as
// above ".".
std::string FailureBoxText(const std::string& message);

// The whole message of a failure: for the library's kinds their message as it is, text
// after a NUL included (what() would end at the NUL); what() for any other.
std::string MessageOf(const std::exception& error);

}  // namespace consulta
