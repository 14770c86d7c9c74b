#pragma once

#include <QWidget>

class QScrollArea;

namespace tallyfern {

class PreferencesView;
class TrackerModel;

// The preferences window: a top-level window titled "Tallyfern Preferences", 520 × 600 at first,
// whose content scrolls when the window is too short for it, so no control is ever cut off. The
// application keeps one and presents it again, which brings the open window to the front instead
// of opening a second one.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize initialSize { 520, 600 };

    // `notificationPanel` goes to the content's notification section (owned from here on).
    SettingsWindow(TrackerModel& model, QWidget* notificationPanel, QWidget* parent = nullptr);
    // `content` is the view to show, owned from here on (tests give one with a fixed build line).
    explicit SettingsWindow(PreferencesView* content, QWidget* parent = nullptr);

    PreferencesView& preferences() const { return *m_content; }
    QScrollArea& scrollArea() const { return *m_scroll; }

    // Shows the window, restored if it was minimised, in front and active.
    void present();

private:
    PreferencesView* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
};

} // namespace tallyfern
