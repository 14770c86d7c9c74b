#pragma once

#include "NotificationPermissionPresentation.h"
#include "NotificationSettingsLauncher.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace tallyfern {

class TrackerModel;

// The notification rows of the settings window: whether the desktop lets the application show
// alerts, a button that asks for permission while nobody has been asked yet, and a button that
// opens the desktop's notification settings when a program for them is installed. A plain widget
// without margins of its own; the settings window places it in its notifications section.
//
// The permission is read through the model each time the panel is shown and each time the
// application becomes active, so a change made in the desktop's settings shows on return; reads
// may overlap and the last to end wins. An answer that arrives after the panel is gone is
// dropped. Outside the public edition nothing is read or asked, and the panel says so.
class NotificationPermissionView : public QWidget {
    Q_OBJECT

public:
    // The edition and the settings program of this build and this desktop.
    explicit NotificationPermissionView(TrackerModel& model, QWidget* parent = nullptr);
    NotificationPermissionView(
        TrackerModel& model, bool publicEdition, NotificationSettingsLauncher launcher, QWidget* parent = nullptr);

    // What the panel shows since its last render.
    const NotificationPermissionPresentation& presentation() const { return m_shown; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void render();
    void applyColours();
    void refreshPermission();
    void requestPermission();
    void openSettings();

    TrackerModel& m_model;
    const bool m_publicEdition;
    const NotificationSettingsLauncher m_launcher;

    std::optional<NotificationSettings> m_settings;
    bool m_requesting = false;
    std::optional<QString> m_errorMessage;
    NotificationPermissionPresentation m_shown;

    QWidget* m_statusRow = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_enable = nullptr;
    QPushButton* m_openSettings = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace tallyfern
