#pragma once

#include <QObject>

namespace tallyfern {

// How the tray item's controller asks the popover's views to close what they show over the
// tracker (the composer, the saved-time review, the entry editor, the delete confirmation and the
// start-day choice). The views close it at once and report that nothing of the kind is shown any
// more.
class MenuBarPresentation : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Its value means nothing; each change is one request.
    int dismissAuxiliaryRequests() const { return m_dismissAuxiliaryRequests; }
    void dismissAuxiliary()
    {
        ++m_dismissAuxiliaryRequests;
        emit dismissAuxiliaryRequested();
    }

signals:
    void dismissAuxiliaryRequested();

private:
    int m_dismissAuxiliaryRequests = 0;
};

} // namespace tallyfern
