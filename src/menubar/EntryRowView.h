#pragma once

#include "EntryRowPresentation.h"
#include "Instant.h"
#include "TimeEntry.h"

#include <QMetaObject>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QStackedLayout;
class QToolButton;

namespace tallyfern {

class ElidedTextLabel;
class HoverTrackingView;
class MenuBarViewContext;
class ProgressSpinner;
class WorkItemLink;

// One entry of the day's list: client, project, task, note, sync marker and work item on the
// left, the running duration and the play or stop button on the right, the running, selected or
// hovered background behind. The padded part around the content is only background: hover,
// clicks and the context menu belong to the content.
//
// The row changes the popover's state for hover, selection and what opens over the tracker; the
// timer commands it leaves to its list, which outlives it, through the signals below. It reads
// the entry's duration once a second while it shows a running entry.
class EntryRowView : public QWidget {
    Q_OBJECT

public:
    static constexpr int timerSymbolSize = 22;

    explicit EntryRowView(MenuBarViewContext& context, QWidget* parent = nullptr);
    ~EntryRowView() override;

    // Shows `entry` as `presentation` says, its duration as of `now`, applying what changed since
    // the last call.
    void render(const TimeEntry& entry, const EntryRowPresentation& presentation, Instant now, bool showSeconds);

    // What the row last rendered. Only valid after the first render.
    const TimeEntry& entry() const { return *m_entry; }
    const EntryRowPresentation& presentation() const { return *m_shown; }

    QString durationText() const;
    QAbstractButton* timerButton() const;
    // Shows the busy spinner in place of the timer button.
    bool showsSpinner() const;
    WorkItemLink* workItemLink() const { return m_link; }
    // The part of the row that takes the pointer: hover, clicks and the context menu.
    QWidget* contentArea() const { return m_content; }

    // The context menu of the row as it shows now, not yet shown; it deletes itself when closed.
    QMenu* buildContextMenu();

signals:
    // The row's timer commands, for the entry it shows.
    void stopRequested();
    void continueRequested();
    void startTodayRequested();
    void resumeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void applyTexts(const EntryRowPresentation& presentation);
    void applyWorkItem(const EntryRowPresentation& presentation);
    void applyTimerButton(const EntryRowPresentation::TimerButton& button);
    void applyColours();
    void updateTicking();
    void showDuration(Instant now);
    void hoverChanged(bool inside);
    void carryHoverTo(const QString& previousID);
    void select();
    void perform(EntryRowPresentation::MenuAction action);

    MenuBarViewContext& m_context;
    std::optional<TimeEntry> m_entry;
    std::optional<EntryRowPresentation> m_shown;
    bool m_showSeconds = false;
    bool m_pointerInside = false;
    QMetaObject::Connection m_tick;

    QWidget* m_content = nullptr;
    // The content's hover watcher; it outlives this row's own part of its destruction.
    HoverTrackingView* m_hover = nullptr;
    ElidedTextLabel* m_client = nullptr;
    ElidedTextLabel* m_project = nullptr;
    ElidedTextLabel* m_task = nullptr;
    ElidedTextLabel* m_note = nullptr;
    QLabel* m_syncMarker = nullptr;
    WorkItemLink* m_link = nullptr;
    ElidedTextLabel* m_workItemText = nullptr;
    QLabel* m_duration = nullptr;
    QStackedLayout* m_timerSlot = nullptr;
    QToolButton* m_timerButton = nullptr;
    ProgressSpinner* m_spinner = nullptr;
};

} // namespace tallyfern
