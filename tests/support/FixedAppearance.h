#pragma once

#include "DesktopAppearance.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace tallyfern {

// Fixes the application's appearance for the life of the object, then lets it follow the desktop
// again, so that views draw the same whatever desktop runs the tests.
class FixedAppearance {
public:
    explicit FixedAppearance(Appearance appearance) { set(appearance); }
    ~FixedAppearance() { DesktopAppearance::instance().setOverride(std::nullopt); }
    FixedAppearance(const FixedAppearance&) = delete;
    FixedAppearance& operator=(const FixedAppearance&) = delete;

    void set(Appearance appearance) { DesktopAppearance::instance().setOverride(appearance); }
};

// A view drawn in light and in dark, for people to look at.
struct LightAndDark {
    QImage light;
    QImage dark;
    // Both files were written.
    bool kept = false;
};

// Draws `view` light, then dark, and keeps both as "<name>-light.png" and "<name>-dark.png" in
// `folder`; the appearance is left dark.
inline LightAndDark keepLightAndDark(
    QWidget& view, FixedAppearance& appearance, const QDir& folder, const QString& name)
{
    appearance.set(Appearance::light);
    LightAndDark shots { .light = view.grab().toImage(), .dark = {} };
    appearance.set(Appearance::dark);
    shots.dark = view.grab().toImage();
    shots.kept = shots.light.save(folder.filePath(name + QStringLiteral("-light.png")))
        && shots.dark.save(folder.filePath(name + QStringLiteral("-dark.png")));
    return shots;
}

} // namespace tallyfern
