#pragma once

#include "AnchoredOverlay.h"
#include "ModelSubscription.h"
#include "OfflineSyncStatusPresentation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tallyfern {

class TrackerModel;

// The one-line banner above the entry list: the computer is offline and time is saved locally,
// saved time needs review, the connection came back and everything synced, or the offline layer's
// latest sync message. At most one shows; when none applies, or the tracker cannot be used, the
// banner hides itself and takes no room in its layout.
//
// The offline banner's help button opens its help text in a small panel inside the window, hung
// below the button. "Review" runs the creator's review action; without one it does not show,
// since the saved-time review opens from the window that holds the banner.
class OfflineSyncStatusView : public QWidget {
    Q_OBJECT

public:
    // What works offline and what needs a connection.
    static QString defaultOfflineHelp();

    explicit OfflineSyncStatusView(TrackerModel& model, std::function<void()> onReview = {},
        QString offlineHelp = defaultOfflineHelp(), QWidget* parent = nullptr);
    ~OfflineSyncStatusView() override;

    // What the banner shows since its last render.
    const OfflineSyncStatusPresentation& presentation() const { return *m_shown; }
    // The help panel is open.
    bool isShowingHelp() const { return m_showingHelp; }
    // The help panel, once it has been opened.
    AnchoredOverlay* helpOverlay() const { return m_helpOverlay; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void render();
    void apply(const OfflineSyncStatusPresentation& shown);
    void toggleHelp();
    void closeHelp();
    void ensureHelpOverlay();
    void applyHelpColours();

    TrackerModel& m_model;
    const std::function<void()> m_onReview;
    const QString m_offlineHelp;
    std::optional<OfflineSyncStatusPresentation> m_shown;
    bool m_showingHelp = false;

    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
    QToolButton* m_help = nullptr;
    QPushButton* m_review = nullptr;
    // Owned by the window the banner is in.
    QPointer<AnchoredOverlay> m_helpOverlay;
    QPointer<QLabel> m_helpText;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
