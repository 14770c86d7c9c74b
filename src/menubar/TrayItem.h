#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

// The application's item on the desktop's panel: a square icon, a short label beside it where the
// panel shows one, and a tooltip; a primary and a secondary click. Main thread only.
//
// Everything it shows can be read by any client of the user's session bus: only the status texts
// go here, never project names, notes or addresses.
class TrayItem : public QObject {
    Q_OBJECT

public:
    struct Appearance {
        // The icon at the sizes panels ask for.
        std::vector<QImage> icons;
        // The tooltip's title and its longer description (the item's accessible text).
        QString title;
        QString description;
        // The time beside the icon, and the widest text it takes, so the panel keeps its width.
        QString label;
        QString labelGuide;

        bool operator==(const Appearance&) const = default;
    };

    using QObject::QObject;

    // Shows `appearance`. A panel hears only of what changed, so a repeat costs nothing.
    virtual void setAppearance(const Appearance& appearance) = 0;

signals:
    // The primary click, on what the item calls its time. `anchor` is the screen point the panel
    // gave for it, none when it gave none.
    void activated(std::optional<QPoint> anchor);
    // The secondary (middle) click, on what the item calls its control.
    void secondaryActivated();
};

} // namespace tallyfern
