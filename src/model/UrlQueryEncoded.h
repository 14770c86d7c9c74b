#pragma once

#include <QString>

namespace tallyfern {

// Percent-encodes a query value: ASCII letters, digits and "-", ".", "_", "~" stay; every other
// character becomes its UTF-8 bytes as "%XX" (upper-case hex). Text that is not valid UTF-16
// (a lone surrogate) gives the empty text.
QString urlQueryEncoded(const QString& text);

} // namespace tallyfern
