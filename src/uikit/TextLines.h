#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace tallyfern {

// `text` wrapped at `width` in `font` as a word-wrapping label wraps it, cut after its first
// `lines` lines with an ellipsis; none when it needs no more lines than that. For texts from
// elsewhere (a server's error can be a whole page) that must not push a panel's controls away.
std::optional<QString> cutToLines(const QString& text, const QFont& font, int width, int lines);

} // namespace tallyfern
