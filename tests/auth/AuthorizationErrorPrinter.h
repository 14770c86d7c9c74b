#pragma once

#include "AuthorizationError.h"

#include <ostream>

namespace tallyfern {

// How GoogleTest shows an AuthorizationError: its case number and message. One inline printer for
// every test file, so that the printers of all files agree.
inline void PrintTo(const AuthorizationError& error, std::ostream* out)
{
    *out << "AuthorizationError(" << int(error.kind()) << ", \"" << error.message().toStdString() << "\")";
}

} // namespace tallyfern
