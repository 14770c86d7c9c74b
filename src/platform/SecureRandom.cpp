#include "SecureRandom.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace tallyfern {

std::optional<QByteArray> SystemSecureRandom::bytes(qsizetype count)
{
    if (count <= 0)
        return QByteArray();
    QByteArray buffer(count, '\0');
    // RAND_bytes takes an int count.
    for (qsizetype offset = 0; offset < count;) {
        const int chunk = int(std::min<qsizetype>(count - offset, INT_MAX));
        if (RAND_bytes(reinterpret_cast<unsigned char*>(buffer.data() + offset), chunk) != 1)
            return std::nullopt;
        offset += chunk;
    }
    return buffer;
}

} // namespace tallyfern
