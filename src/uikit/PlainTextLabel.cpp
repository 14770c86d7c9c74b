/*
 * Creates the label that makePlainTextLabel promises; Qt::PlainText turns off rich-text detection,
 * so angle brackets show literally.
 */
#include "PlainTextLabel.h"

#include <QLabel>

namespace tallyfern {

QLabel* makePlainTextLabel(const QString& name, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

} // namespace tallyfern
