#pragma once

#include "TimeEntry.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QPropertyAnimation;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace tallyfern {

class EmptyDayView;
class EntryRowView;
class MenuBarViewContext;
struct EntryRowContext;

// The middle of the popover: the selected day's entries, newest first, one row each, or the
// empty day, or nothing while the tracker cannot be used. Rows are kept by the entry's
// presentation id across renders, so a running entry and the server's record that replaces it
// stay one row; records that share a presentation id (a timer resumed on the same day) each keep
// a row of their own. A new selection scrolls its row to the middle. The timer commands of the
// rows run here, since a row may go while its command runs.
class EntryListArea : public QWidget {
    Q_OBJECT

public:
    enum class Content { blank, emptyDay, entries };

    explicit EntryListArea(MenuBarViewContext& context, QWidget* parent = nullptr);

    // Re-reads the model and the popover's state and applies what changed.
    void render();

    // Continues a stopped entry: at once when its work day is today in the organisation calendar,
    // else by asking which day to continue on.
    void continueEntry(const TimeEntry& entry);
    // Stops the running entry, marking it as stopping until the command returns. Only the entry
    // the model would stop (its presented current entry, or the server's record of it): false,
    // doing nothing, for any other, such as a row left running from before a switch.
    bool stop(const TimeEntry& entry);
    // Continues an earlier day's entry on today; on success the popover moves to the day of the
    // entry that then runs.
    void startToday(const TimeEntry& entry);
    // Continues an entry on its own day.
    void resume(const TimeEntry& entry);

    Content content() const { return m_content; }
    // The row of an entry by its presentation id (an EntryRowView), the first of several; none
    // when not shown.
    QWidget* rowWidget(const QString& presentationID) const;
    // The row that shows `entry`, or else the first of its presentation id; none when not shown.
    QWidget* rowWidget(const TimeEntry& entry) const;
    // The presentation ids of the rows, top to bottom.
    QStringList rowOrder() const;
    EmptyDayView* emptyDay() const { return m_emptyDay; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    struct Row {
        QString presentationID;
        EntryRowView* view = nullptr;
        QWidget* divider = nullptr;
    };

    void showContent(Content content);
    void renderRows(const std::vector<TimeEntry>& entries);
    EntryRowContext rowContext() const;
    Row makeRow(const QString& presentationID);
    void removeRow(const Row& row);
    void removeAllRows();
    void placeRows();
    void applyColours();
    void scrollToRow(const QString& presentationID);

    void finishStop(const QString& entryID);

    MenuBarViewContext& m_context;
    Content m_content = Content::blank;
    bool m_rendered = false;
    std::optional<QString> m_lastSelectedID;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_blank = nullptr;
    EmptyDayView* m_emptyDay = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsHolder = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    std::vector<Row> m_rows;
};

} // namespace tallyfern
