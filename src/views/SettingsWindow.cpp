/*
 * Puts the preferences content into a top-level window. The content sits in a frameless scroll
 * area that fills the window edge to edge, and the window follows the desktop appearance. present
 * brings the existing window forward.
 */
#include "SettingsWindow.h"

#include "DesktopAppearance.h"
#include "PreferencesView.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tallyfern {

// The content is created without a parent; setWidget in the delegated constructor reparents it
// into the scroll area.
SettingsWindow::SettingsWindow(TrackerModel& model, QWidget* notificationPanel, QWidget* parent)
    : SettingsWindow(new PreferencesView(model, notificationPanel), parent)
{ }

SettingsWindow::SettingsWindow(PreferencesView* content, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_content(content)
{
    setWindowTitle(QStringLiteral("Tallyfern Preferences"));
    setObjectName(QStringLiteral("settingsWindow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the content takes the viewport's width and grows past its height only when
    // needed.
    m_scroll->setWidgetResizable(true);
    // The content wraps its texts to the window's width; only its height scrolls.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll);
    DesktopAppearance::follow(this);
    resize(initialSize);
}

void SettingsWindow::present()
{
    // Clears only the minimised bit, so a maximised or full-screen state comes back with the
    // window.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

} // namespace tallyfern
