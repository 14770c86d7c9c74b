#pragma once

#include "AnchoredOverlay.h"
#include "TimeEntry.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace tallyfern {

class DeleteEntryConfirmationView;
class EditManualEntryView;
class EntryListArea;
class FooterBand;
class MenuBarPresentation;
class MenuBarViewContext;
class PopoverModalLayer;
class QuickTimeEntryView;
class SecondTicker;
class StartDayChoiceView;

// What opens over the popover's tracker screen: the composer, hung from the footer's add button;
// the entry editor, hung from its entry's row; the delete confirmation or the start-day choice, a
// card in the middle of a dimmed layer; and the saved-time review, hung from the top on a dimmed
// layer. Each shows while the view state asks for it and goes when it no longer does; Escape
// closes the topmost first. The controller's close check asks here to close whatever shows over
// the tracker before the popover itself closes. Main thread only; the popover's root view, which
// owns it and hosts the overlays, and its footer and entry list outlive it.
class PopoverOverlays : public QObject {
    Q_OBJECT

public:
    // Makes the saved-time review's content, which calls `dismiss` to close itself.
    using SavedReviewFactory
        = std::function<QWidget*(SecondTicker& ticker, std::function<void()> dismiss, QWidget* parent)>;

    PopoverOverlays(MenuBarViewContext& context, QWidget& host, FooterBand& footer, EntryListArea& list,
        MenuBarPresentation& presentation, SavedReviewFactory savedReview);
    // Deletes what still shows at once.
    ~PopoverOverlays() override;

    // How many times the controller asked to close what shows over the tracker; each change is one
    // request. The host's redraw, which each request asks for at once, reacts to it.
    int closeRequests() const;

    // Shows what the view state asks for over the tracker and closes the rest; with the tracker
    // gone (`overTracker` false) everything closes.
    void render(bool overTracker);
    // Escape and Return while a prompt card shows, and Escape while the review shows; true when
    // the key belongs to them.
    bool answerKey(QKeyEvent* event);

    // What shows, while it shows.
    QuickTimeEntryView* composer() const;
    EditManualEntryView* editor() const;
    DeleteEntryConfirmationView* deletePrompt() const;
    StartDayChoiceView* startDayPrompt() const;
    // The dimmed layer under a prompt card.
    PopoverModalLayer* promptLayer() const { return m_promptLayer; }
    QWidget* savedReview() const;

private:
    void showComposer(bool shown);
    void showEditor(const std::optional<TimeEntry>& entry);
    void showSavedReview(bool shown);
    void showPromptCard(bool overTracker);
    QWidget* makeDeletePrompt(const TimeEntry& entry);
    QWidget* makeStartDayPrompt(const TimeEntry& entry, const QString& dayLabel);
    // Hangs `content` from `anchor` in a new open overlay; a click outside or Escape calls `close`.
    AnchoredOverlay* hang(
        QWidget* content, QWidget* anchor, AnchoredOverlay::Side side, const std::function<void()>& close);
    void closeSavedReview();

    MenuBarViewContext& m_context;
    QWidget& m_host;
    FooterBand& m_footer;
    EntryListArea& m_list;
    MenuBarPresentation& m_presentation;
    SavedReviewFactory m_savedReview;

    // Each overlay owns its form.
    AnchoredOverlay* m_composerOverlay = nullptr;
    AnchoredOverlay* m_editorOverlay = nullptr;
    // The card's layer; which entry the card asks about, and with which day label.
    PopoverModalLayer* m_promptLayer = nullptr;
    QString m_promptKey;
    PopoverModalLayer* m_reviewLayer = nullptr;
};

} // namespace tallyfern
