#pragma once

#include <QString>

namespace tallyfern {

// An identifier placed in a request path, percent-encoded so that it fills exactly one segment:
// it cannot add segments, a query or a fragment. An id from the server or a stored file that is
// empty, "." or ".." would re-target the request, so it throws APIError::validation and nothing
// is sent.
QString pathSegment(const QString& identifier);

} // namespace tallyfern
