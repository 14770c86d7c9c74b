#pragma once

#include "IdlePrompt.h"
#include "ModelSubscription.h"
#include "SavedTimeReviewPresentation.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tallyfern {

class EditManualEntryView;
class OfflineDiagnosticsView;
class SavedIdleReviewCard;
class SecondTicker;
struct TimeEntry;
class TrackerModel;

// The saved-time review: one card per saved idle period (but the one decided live), the held-back
// offline time and the refused saved actions, and a closing line once nothing is left. A card's
// "Edit this entry" puts the entry editor in place of the list; a save there keeps the reviewed
// idle period's recorded time (as edited) and brings the list back.
//
// 432 × 560 pixels. "Done" and Escape, anywhere in the view and in the editor too, call `dismiss`,
// which may destroy the view. Cards stay across the model's changes while their periods are
// saved, so their loads are not repeated; a card whose period is gone goes at once. Leaving the
// editor brings the list back with new cards, loaded afresh. A save in the editor keeps its
// period also when the editor or the view closes before the save ends. The model and the ticker
// outlive the view.
class SavedTimeReviewView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize fixedSize { 432, 560 };

    SavedTimeReviewView(TrackerModel& model, SecondTicker& ticker, std::function<void()> dismiss,
        std::function<void(const QUrl&)> openUrl = {}, QWidget* parent = nullptr);
    ~SavedTimeReviewView() override;

    const SavedTimeReviewPresentation& presentation() const { return *m_shown; }
    // The cards in list order.
    const std::vector<SavedIdleReviewCard*>& cards() const { return m_cards; }
    OfflineDiagnosticsView* diagnostics() const { return m_diagnostics; }
    // The entry editor while an entry is edited; none shows the list.
    EditManualEntryView* editor() const;
    QPushButton* doneButton() const { return m_done; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void render();
    void syncCards(const std::vector<IdlePrompt>& prompts);
    void startEditing(const IdlePrompt& prompt, const TimeEntry& entry);
    void closeEditor();
    void applyColours();

    TrackerModel& m_model;
    SecondTicker& m_ticker;
    const std::function<void()> m_dismiss;
    const std::function<void(const QUrl&)> m_openUrl;
    std::optional<SavedTimeReviewPresentation> m_shown;

    QLabel* m_title = nullptr;
    QPushButton* m_done = nullptr;
    QWidget* m_divider = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_idleWaiting = nullptr;
    std::vector<SavedIdleReviewCard*> m_cards;
    OfflineDiagnosticsView* m_diagnostics = nullptr;
    QWidget* m_allReviewed = nullptr;
    QLabel* m_allReviewedSymbol = nullptr;
    QVBoxLayout* m_content = nullptr;
    QPointer<EditManualEntryView> m_editor;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
