#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace tallyfern {

// Cuts a body that arrives in chunks into text lines. A line ends at CR, LF or CR LF, also when
// the CR ends one chunk and the LF starts the next; blank lines are lines too. Each line is read
// as UTF-8 with every invalid sequence replaced by U+FFFD; nothing else is changed (a byte-order
// mark stays). A line may not grow past `maxLineBytes`: from then on the splitter is spent.
class LineSplitter {
public:
    static constexpr qsizetype kMaxLineBytes = qsizetype(16) * 1024 * 1024;

    explicit LineSplitter(qsizetype maxLineBytes = kMaxLineBytes)
        : m_maxLineBytes(maxLineBytes)
    { }

    // Appends the lines this chunk completes to `lines`. False when the line under way has grown
    // past the limit; the lines completed before it are still appended.
    bool feed(QByteArrayView chunk, QList<QString>& lines);
    // The last line of a body that ended without a line end; none when the body ended with one.
    std::optional<QString> finish();

private:
    QByteArray m_line;
    bool m_afterCR = false;
    bool m_overflowed = false;
    qsizetype m_maxLineBytes;
};

} // namespace tallyfern
