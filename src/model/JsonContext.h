#pragma once

#include "OrganizationTimeSettings.h"

#include <optional>

namespace tallyfern {

// How instants are written: the wire text of the date codec, or the platform's default form,
// a number of seconds since 2001-01-01T00:00:00Z (used inside the sealed stores).
enum class JsonDateForm { WireText, ReferenceSeconds };

// What every reader and writer of a record can see while a document is coded: the
// organisation's time settings (when the coder carries them) and the date form.
struct JsonContext {
    std::optional<OrganizationTimeSettings> organizationTimeSettings;
    JsonDateForm dateForm = JsonDateForm::WireText;
};

} // namespace tallyfern
