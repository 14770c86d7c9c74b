#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace tallyfern {

// A base-10 integer of the signed 64-bit range written as an optional "+" or "-" and ASCII digits
// only (no spaces, no other signs or digits); none for anything else.
std::optional<qint64> decimalInteger(QStringView text);

} // namespace tallyfern
