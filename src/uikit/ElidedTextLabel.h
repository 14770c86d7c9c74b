#pragma once

#include <QStringList>
#include <QWidget>

namespace tallyfern {

// Plain text in at most a given number of lines: it wraps at word boundaries (anywhere inside a
// word longer than a line) and the last line ends in an ellipsis when text is left over. Line
// breaks in the text start new lines. A text that is cut shows whole in the tooltip. The height
// follows the width, so layouts give it exactly the lines it shows; the width never grows past
// what the layout offers.
class ElidedTextLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedTextLabel(int maximumLines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    int maximumLines() const { return m_maximumLines; }

    // The lines as drawn at the current width, and whether text was left out.
    QStringList displayedLines() const { return m_lines; }
    bool isElided() const { return m_elided; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Lines {
        QStringList lines;
        bool elided = false;
    };
    Lines linesFor(int width) const;
    void relayout();

    int m_maximumLines;
    QString m_text;
    QStringList m_lines;
    bool m_elided = false;
};

} // namespace tallyfern
