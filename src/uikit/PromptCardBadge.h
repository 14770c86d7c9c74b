#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace tallyfern {

// The symbol at the leading side of a prompt card: the symbol in its tint, 16 pixels, centred on
// a 38-pixel circle of the tint at 10 %.
class PromptCardBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr int diameter = 38;
    static constexpr int symbolSize = 16;

    // `tint` is asked at each paint, so a colour that follows the appearance repaints with it.
    PromptCardBadge(const QString& symbol, QColor (*tint)(), QWidget* parent = nullptr);

    QColor tint() const { return m_tint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor (*m_tint)();
};

} // namespace tallyfern
