#pragma once

#include "WorkItem.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace tallyfern {

// The work item an entry links to: a small violet link (its label and an 8-pixel arrow) that
// opens the item's address; it takes no keyboard focus from a click and is announced as the
// item's "Open in …" title. An address that may not be opened (anything but https with a host and
// no user information) shows the label as plain text, without a link and without the address.
class WorkItemLink : public QWidget {
    Q_OBJECT

public:
    using Opener = std::function<void(const QUrl&)>;

    WorkItemLink(WorkItem workItem, Opener opener, QWidget* parent = nullptr);

    void setWorkItem(WorkItem workItem);
    const WorkItem& workItem() const { return m_workItem; }

    // Whether the item's address may be handed to the desktop.
    static bool canOpen(const WorkItem& workItem);
    // The tooltip: the title when set (none when empty), else the whole address; as rich text
    // that shows exactly that text (escaped), since Qt reads tooltips as rich text.
    static QString toolTip(const WorkItem& workItem);
    // Opens the item through `opener` when it may be opened.
    static void open(const WorkItem& workItem, const Opener& opener);

private:
    void render();

    WorkItem m_workItem;
    Opener m_opener;
    QAbstractButton* m_button = nullptr;
    QLabel* m_plain = nullptr;
};

} // namespace tallyfern
