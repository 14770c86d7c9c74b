#pragma once

#include <QLineEdit>

#include <functional>

namespace tallyfern {

// The single-line field in which a duration is typed: centred text in a semibold font with digits
// of equal advance, placeholder "0:00", the input style, the help text that names the accepted
// forms, and the tidy behaviour (focus loss and Return rewrite the text in clock form). A text too
// wide for the box is drawn smaller until it fits, so a duration with seconds stays whole.
class DurationTextField : public QLineEdit {
    Q_OBJECT

public:
    // `font` is the font at full size; `showSeconds` gives the user's preference at each tidy.
    DurationTextField(const QFont& font, std::function<bool()> showSeconds, QWidget* parent = nullptr);

    // The largest pixel size, up to the full size, at which `text` fits `width` pixels.
    static int fittingPixelSize(const QFont& font, const QString& text, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitFont();

    QFont m_fullFont;
};

} // namespace tallyfern
