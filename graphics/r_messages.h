#pragma once
// Names of window messages, and the program's last-resort handler of exceptions that escape an
// event handler: it tells in the log and in the error box what failed, where, and after which
// window message.
#include "classes.h"
#include "types.h"

#include <cstdint>
#include <exception>
#include <string>

// The symbolic name of a window message number up to 0x0400; "unknown message" for a number
// without a name there and for every number above. Some names are older or private names of
// their numbers; logs and support notes read them as written.
std::string messageName(uint32_t msg);

// The class name an exception is reported under: the library's own exceptions give theirs, any
// other C++ exception its type's name.
std::string exceptionClassName(const std::exception& E);

// Reports an exception that escaped an event handler: one log line with the exception, its
// sender, the last window message, the window under it and the operation under way, a line of
// hyphens, the log saved at once; then form's onError (when assigned) and the error box, unless
// the last window message was a mouse move. The procedure-name stack is cleared in every case.
// Raises nothing: a failure while reporting is caught here and shows no second box.
void applicationExceptionHandler(TObject* Sender, const std::exception& E, TObject* form,
                                 const TNotifyEvent& onError);
