#pragma once

#include <QObject>
#include <QPalette>

#include <optional>

class QDBusVariant;
class QWidget;
Q_MOC_INCLUDE(<QDBusVariant>)

namespace tallyfern {

enum class Appearance { light, dark };

// Whether the desktop asks for dark or light surfaces. Read from the desktop portal's
// "org.freedesktop.appearance" "color-scheme" setting and followed through its changes; where no
// portal answers, or it states no preference, a dark application palette means dark. Dark only
// when the answer is dark: everything else is light.
//
// Main thread only, with an application object. The portal is only ever asked asynchronously:
// until its answer arrives, and when it never does, the palette decides.
class DesktopAppearance : public QObject {
    Q_OBJECT

public:
    // The application's one instance, made on first use (it then starts reading the portal). It
    // lives until the process ends, so colours may be resolved at any time.
    static DesktopAppearance& instance();

    Appearance current() const;
    bool isDark() const { return current() == Appearance::dark; }

    // Fixes the appearance whatever the desktop says (tests, screenshots); none follows the
    // desktop again.
    void setOverride(std::optional<Appearance> appearance);

    // Asks the portal again; its answer replaces the one held (none when it no longer answers).
    // The setting's changes are followed without it: this is for a portal that appeared late.
    void refresh();

    // The appearance of a portal answer ("color-scheme": 0 no preference, 1 dark, 2 light; none
    // when the portal did not answer) and of the palette's window colours.
    static Appearance resolve(std::optional<uint> portalColorScheme, const QPalette& palette);

    // The palette of an appearance: the kit's surfaces and text colours.
    static QPalette palette(Appearance appearance);

    // Gives `root` the palette of the current appearance (text and surfaces), and again on every
    // change, repainting it. Following ends with `root`; asking twice changes nothing.
    static void follow(QWidget* root);

signals:
    // The appearance changed: emitted only when `current()` gives another value than before.
    void changed();

protected:
    // Watches the application's palette, which decides while the portal has no answer.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    DesktopAppearance();
    void readPortal();
    void readPortalWithRead(quint64 generation);
    void setPortalColorScheme(std::optional<uint> value);
    // Emits `changed` when the current appearance is no longer the one last told.
    void announce();

    std::optional<uint> m_portalColorScheme;
    std::optional<Appearance> m_override;
    std::optional<Appearance> m_last;
    // Only the answer to the latest read counts.
    quint64 m_readGeneration = 0;
};

} // namespace tallyfern
