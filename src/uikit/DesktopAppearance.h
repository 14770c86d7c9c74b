#pragma once

#include <QObject>
#include <QPalette>

#include <optional>

class QWidget;

namespace tallyfern {

enum class Appearance { light, dark };

// Whether the desktop asks for dark or light surfaces. Read from the desktop portal's
// "org.freedesktop.appearance" "color-scheme" setting and followed through its changes; where no
// portal answers, or it states no preference, a dark window palette means dark. Dark only when
// the answer is dark: everything else is light. Main thread only.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    // The application's one instance, made on first use (it then starts reading the portal).
    static DesktopAppearance& instance();

    Appearance current() const;
    bool isDark() const { return current() == Appearance::dark; }

    // Fixes the appearance whatever the desktop says (tests, screenshots); none follows the
    // desktop again.
    void setOverride(std::optional<Appearance> appearance);

    // The appearance of a portal answer ("color-scheme": 0 no preference, 1 dark, 2 light; none
    // when the portal did not answer) and of the palette's window colours.
    static Appearance resolve(std::optional<uint> portalColorScheme, const QPalette& palette);

    // Gives `root` the palette of the current appearance (text and surfaces), and again on every
    // change, repainting it.
    static void follow(QWidget* root);

signals:
    void changed();

private:
    DesktopAppearance();
    void readPortal();
    void setPortalColorScheme(std::optional<uint> value);

    std::optional<uint> m_portalColorScheme;
    std::optional<Appearance> m_override;
    std::optional<Appearance> m_last;
};

} // namespace tallyfern
