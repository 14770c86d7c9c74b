#pragma once

#include "ModelSubscription.h"
#include "SessionRequiredPresentation.h"

#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace tallyfern {

class ProgressSpinner;
class TallyfernBrand;
class TrackerModel;

// The screen shown in place of the tracker while it cannot be used: before the first sign-in,
// after the session has ended, while the browser sign-in runs and after a failed sign-in or
// sign-out. It says why a sign-in is needed, reassures about time kept on this computer and a
// timer that may still run, offers the one way forward that fits the sign-in state, and ends with
// the build line, which can be selected and copied.
//
// It reads the model at each render and starts its commands without waiting for them: what
// follows shows through the model's state. The layout is made for the popover's width
// (`naturalWidth`); its height there is `heightForWidth(naturalWidth)`, which both size hints
// report, so a popover can grow to fit its fullest state.
class SessionRequiredView : public QWidget {
    Q_OBJECT

public:
    static constexpr int naturalWidth = 432;

    // Shows the build of the running application.
    explicit SessionRequiredView(TrackerModel& model, QWidget* parent = nullptr);
    // `bundleInfo` is the information dictionary the build line reads.
    SessionRequiredView(TrackerModel& model, QVariantMap bundleInfo, QWidget* parent = nullptr);
    ~SessionRequiredView() override;

    // What the screen shows since its last render.
    const SessionRequiredPresentation& presentation() const { return *m_shown; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void render();
    void apply(const SessionRequiredPresentation& shown);
    void applyColours();

    TrackerModel& m_model;
    const QVariantMap m_bundleInfo;
    std::optional<SessionRequiredPresentation> m_shown;

    TallyfernBrand* m_brand = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_unsyncedNote = nullptr;
    QLabel* m_runningNote = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_progress = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_cancelSignIn = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_retrySignOut = nullptr;
    QPushButton* m_localSignOut = nullptr;
    QLabel* m_buildLine = nullptr;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
