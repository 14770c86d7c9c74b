#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

namespace tallyfern {

class Clock;

// The window that hangs from the tray item: frameless, without a task-bar entry, placed at the
// point the panel was clicked. A tool window rather than a popup: a popup grabs the pointer and
// closes on any outside click, while this window must stay open while the user works in one of
// its overlays, so it closes on losing the focus only while it is transient.
//
// Every close passes through the close check (the controller's rules); `didClose` follows each
// close. Main thread only.
class PopoverWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize defaultSize { 432, 640 };

    explicit PopoverWindow(Clock& clock, QWidget* parent = nullptr);

    // The content shown; the window takes it over, and a content given earlier is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // The size of the content; applied at once, also while shown, keeping the window at its
    // anchor.
    void setContentSize(QSize size);
    QSize contentSize() const { return m_contentSize; }

    // Places the window at `anchor` (a screen point) on that point's screen and shows it, taking
    // the keyboard focus. Nothing when it is shown already.
    void showAt(QPoint anchor);
    // Asks the window to close: it closes when the close check allows it.
    void performClose();

    // Transient: closes when the focus goes elsewhere. Otherwise only a request closes it.
    void setTransient(bool transient) { m_transient = transient; }
    bool isTransient() const { return m_transient; }
    // Answers whether the window may close now; none allows every close.
    void setCloseCheck(std::function<bool()> check) { m_closeCheck = std::move(check); }

    // The window closed because the focus went elsewhere a moment ago. A click on the tray item
    // takes the focus before the item reports it: that click meant to close the window, not to
    // open it again.
    bool closedByFocusLossWithin(std::chrono::milliseconds span) const;

signals:
    void didClose();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    Clock& m_clock;
    QWidget* m_content = nullptr;
    QSize m_contentSize = defaultSize;
    QPoint m_anchor;
    bool m_transient = true;
    std::function<bool()> m_closeCheck;
    std::optional<std::chrono::nanoseconds> m_focusLossClose;
    // A close is hiding the window.
    bool m_hiding = false;
};

} // namespace tallyfern
