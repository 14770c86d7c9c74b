#pragma once

#include "ModelSubscription.h"
#include "PreferencesPresentation.h"

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tallyfern {

class MinuteStepper;
class TrackerModel;

// The content of the preferences window: the brand, then the user's preferences on this computer
// and the account's tracking preferences as controls that write straight through the model's
// setters, the account with sign-in, sign-out and workspace switching, the notification panel,
// the support export, the update check and the build line.
//
// Every control shows the model's value at each render, so a refused change shows the stored
// value again at once. The one thing of its own is the text typed into the shortcut field, which
// only "Save" hands to the model; Return there saves nothing.
class PreferencesView : public QWidget {
    Q_OBJECT

public:
    // `notificationPanel` fills the notification section and is owned from here on; none leaves
    // the section empty. Shows the build of the running application.
    PreferencesView(TrackerModel& model, QWidget* notificationPanel, QWidget* parent = nullptr);
    // `bundleInfo` is the information dictionary the build line reads.
    PreferencesView(TrackerModel& model, QWidget* notificationPanel, QVariantMap bundleInfo, QWidget* parent = nullptr);
    ~PreferencesView() override;

    // What the view shows since its last render.
    const PreferencesPresentation& presentation() const { return *m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(QWidget* notificationPanel);
    QVBoxLayout* addSection(QVBoxLayout* column, const QString& name, const QString& header);
    QLabel* addCaption(QVBoxLayout* section, const QString& name, const QString& text);
    void buildAccount(QVBoxLayout* section);
    void render();
    void apply(const PreferencesPresentation& shown);
    void applyColours();
    void saveShortcut();
    void commitIdle(const QString& text);
    void commitLongTimer(const QString& text);
    // Renders at once after a setter, so a refused change shows the stored value again even when
    // the model tells nobody.
    void renderNow();

    TrackerModel& m_model;
    const QVariantMap m_bundleInfo;
    std::optional<PreferencesPresentation> m_shown;
    // The sections' rounded panels, drawn by the view.
    QList<QObject*> m_panels;

    QCheckBox* m_launchAtLogin = nullptr;
    QCheckBox* m_showSeconds = nullptr;
    QLineEdit* m_shortcut = nullptr;
    QLabel* m_shortcutExplanation = nullptr;
    QWidget* m_shortcutWarningRow = nullptr;
    QLabel* m_shortcutWarningSymbol = nullptr;
    QLabel* m_shortcutWarning = nullptr;
    MinuteStepper* m_idle = nullptr;
    MinuteStepper* m_longTimer = nullptr;
    QLabel* m_longTimerUnit = nullptr;
    QLabel* m_signOutFailure = nullptr;
    QPushButton* m_retrySignOut = nullptr;
    QPushButton* m_signIn = nullptr;
    QWidget* m_signedIn = nullptr;
    QLabel* m_displayName = nullptr;
    QLabel* m_email = nullptr;
    QPushButton* m_signOut = nullptr;
    QLabel* m_workspaceName = nullptr;
    QPushButton* m_switchWorkspace = nullptr;
    QLabel* m_switchBlockReason = nullptr;
    QPushButton* m_checkForUpdates = nullptr;
    QLabel* m_updateStatus = nullptr;
    QLabel* m_buildLine = nullptr;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
