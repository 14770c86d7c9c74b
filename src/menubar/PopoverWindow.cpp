#include "PopoverWindow.h"

#include "Clock.h"
#include "PopoverPlacement.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace tallyfern {

PopoverWindow::PopoverWindow(Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_clock(clock)
{
    setWindowTitle(QStringLiteral("Tallyfern"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(m_contentSize);
}

void PopoverWindow::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void PopoverWindow::setContentSize(QSize size)
{
    m_contentSize = size;
    setFixedSize(size);
    if (isVisible())
        place();
}

void PopoverWindow::showAt(QPoint anchor)
{
    if (isVisible())
        return;
    m_anchor = anchor;
    setFixedSize(m_contentSize);
    place();
    show();
    raise();
    activateWindow();
}

void PopoverWindow::place()
{
    QScreen* screen = QGuiApplication::screenAt(m_anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    setGeometry(popoverGeometry(m_anchor, m_contentSize, screen->availableGeometry()));
}

void PopoverWindow::performClose()
{
    if (!isVisible() || m_hiding)
        return;
    if (m_closeCheck && !m_closeCheck())
        return;
    // Hiding the active window takes its activation inside hide(), while it still counts as
    // visible: that is this close, not another one, and not a loss of the focus.
    m_hiding = true;
    hide();
    m_hiding = false;
    emit didClose();
}

bool PopoverWindow::closedByFocusLossWithin(std::chrono::milliseconds span) const
{
    return m_focusLossClose && m_clock.bootTime() - *m_focusLossClose <= span;
}

void PopoverWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !isVisible() || !m_transient)
        return;
    performClose();
    if (!isVisible())
        m_focusLossClose = m_clock.bootTime();
}

void PopoverWindow::closeEvent(QCloseEvent* event)
{
    // A close from outside (the window manager's close command, Alt+F4) is one more request: it
    // passes the close check and ends like every other close, or leaves the window as it is. The
    // application's own close of every window when it quits is no such request: refusing it would
    // refuse the quit.
    if (!event->spontaneous()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    performClose();
}

void PopoverWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        performClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tallyfern
