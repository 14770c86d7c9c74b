#pragma once

#include <QObject>

#include <functional>

class QLineEdit;

namespace tallyfern {

// Rewrites a typed duration into clock form ("1.5" becomes "1:30") when its field loses the
// keyboard focus and when the user presses Return in it; gaining the focus changes nothing, and a
// text that does not read as a duration stays as typed. The host sees an ordinary text change.
class TidiesDuration : public QObject {
public:
    // Attaches to `field`, which owns the result. `showSeconds` gives the user's preference at the
    // moment of each tidy.
    static TidiesDuration* attach(QLineEdit* field, std::function<bool()> showSeconds);

    // Tidies the field's text now.
    void tidy();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TidiesDuration(QLineEdit* field, std::function<bool()> showSeconds);

    QLineEdit* m_field;
    std::function<bool()> m_showSeconds;
};

} // namespace tallyfern
