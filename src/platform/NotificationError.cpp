#include "NotificationError.h"

namespace tallyfern {

namespace {

constexpr char kSentence[] = "The notification service could not be asked for permission.";

} // namespace

QString NotificationError::errorDescription() const
{
    return QString::fromUtf8(kSentence);
}

const char* NotificationError::what() const noexcept
{
    return kSentence;
}

} // namespace tallyfern
