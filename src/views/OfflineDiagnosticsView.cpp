/*
 * Shows the offline review section and one row per refused queue action, and keeps them in step
 * with the model. Each model change builds a fresh presentation and compares it with the last one,
 * and only a difference reaches apply. apply updates the review, closes an archive confirmation
 * whose review is gone, and reconciles the conflict rows by id below the review section. Button
 * clicks go back to the model through runCommand to open the web timesheet, resolve a conflict or
 * archive after confirmation.
 */
#include "OfflineDiagnosticsView.h"

#include "BorderedButtonStyle.h"
#include "PlainTextLabel.h"
#include "RunCommand.h"
#include "TallyfernTypography.h"
#include "TrackerModel.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tallyfern {

namespace {

QLabel* makeText(const QString& name, QWidget* parent)
{
    QLabel* label = makePlainTextLabel(name, TallyfernTypography::callout(), parent);
    // Lets the user select and copy a review or conflict message.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QVBoxLayout* makeColumn(QWidget* owner)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(OfflineDiagnosticsView::spacing);
    return column;
}

} // namespace

OfflineDiagnosticsView::OfflineDiagnosticsView(TrackerModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    build();
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

OfflineDiagnosticsView::~OfflineDiagnosticsView() = default;

void OfflineDiagnosticsView::build()
{
    // The outer column holds the review section at index 0, and the conflict rows follow it from
    // index 1.
    m_stack = makeColumn(this);

    m_reviewSection = new QWidget(this);
    QVBoxLayout* section = makeColumn(m_reviewSection);
    m_review = makeText(QStringLiteral("review"), m_reviewSection);
    section->addWidget(m_review);
    QPushButton* openTimesheet
        = makeBorderedButton(QStringLiteral("openTimesheet"), QStringLiteral("Open web timesheet"), m_reviewSection);
    connect(openTimesheet, &QPushButton::clicked, this, [this] { m_model.openWebTimesheet(); });
    section->addWidget(openTimesheet, 0, Qt::AlignLeading);
    m_archive = makeBorderedButton(
        QStringLiteral("archive"), QStringLiteral("I've corrected this in the web timesheet\u2026"), m_reviewSection);
    connect(m_archive, &QPushButton::clicked, this, &OfflineDiagnosticsView::confirmArchive);
    section->addWidget(m_archive, 0, Qt::AlignLeading);
    m_stack->addWidget(m_reviewSection);
}

void OfflineDiagnosticsView::render()
{
    const TrackerState& state = m_model.state();
    const OfflineDiagnosticsPresentation shown = OfflineDiagnosticsPresentation::present({
        .offlineReview = state.offlineReview,
        .isOffline = state.isOffline,
        .offlineNeedsSignIn = state.offlineNeedsSignIn,
        .conflicts = state.queueState.conflicts,
    });
    // Equal presentations skip apply, so a model change that touches nothing shown neither resets
    // texts nor moves rows.
    if (shown == m_shown)
        return;
    m_shown = shown;
    apply(*m_shown);
}

void OfflineDiagnosticsView::apply(const OfflineDiagnosticsPresentation& shown)
{
    m_reviewSection->setVisible(shown.review.has_value());
    // Only a changed text is set, so an unchanged label keeps any selection in it.
    if (shown.review && m_review->text() != *shown.review)
        m_review->setText(*shown.review);
    m_archive->setEnabled(shown.archiveEnabled);
    // The archive confirmation goes with the review it is about.
    if (!shown.review && m_confirmation)
        m_confirmation->reject();

    // Rows follow the conflicts by id: a row stays while its conflict does, whatever its text.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        // Each kept row is checked against every listed conflict; a row whose id has left the list
        // is deleted together with its widgets.
        const bool listed = std::any_of(shown.conflicts.begin(), shown.conflicts.end(),
            [&](const OfflineDiagnosticsPresentation::ConflictRow& conflict) { return conflict.id == it->first; });
        if (listed) {
            ++it;
            continue;
        }
        delete it->second.row;
        // erase returns the next iterator, so the loop goes on without skipping a row.
        it = m_rows.erase(it);
    }
    // Position 1 is just below the review section. Deleting a row's widget takes it out of the
    // layout, so when the front conflict goes the other rows already sit at their new indexes and
    // are not reinserted.
    int position = 1;
    for (const OfflineDiagnosticsPresentation::ConflictRow& conflict : shown.conflicts) {
        auto found = m_rows.find(conflict.id);
        if (found == m_rows.end())
            found = m_rows.emplace(conflict.id, makeConflictRow(conflict.id)).first;
        const ConflictRow& row = found->second;
        if (row.message->text() != conflict.message)
            row.message->setText(conflict.message);
        if (m_stack->indexOf(row.row) != position) {
            m_stack->removeWidget(row.row);
            m_stack->insertWidget(position, row.row);
        }
        ++position;
    }

    // Nothing to show takes no room. Without a parent the view is a window, which its owner shows.
    if (parentWidget() || shown.isEmpty())
        setVisible(!shown.isEmpty());
}

OfflineDiagnosticsView::ConflictRow OfflineDiagnosticsView::makeConflictRow(const QUuid& id)
{
    ConflictRow row;
    row.row = new QWidget(this);
    QVBoxLayout* column = makeColumn(row.row);
    row.message = makeText(QStringLiteral("conflictMessage"), row.row);
    column->addWidget(row.message);
    row.resolve = makeBorderedButton(QStringLiteral("resolve"), QStringLiteral("I've reviewed this action"), row.row);
    // The id is captured by value, so the click resolves that conflict even after the rows are
    // reordered.
    connect(row.resolve, &QPushButton::clicked, this, [this, id] { resolve(id); });
    column->addWidget(row.resolve, 0, Qt::AlignLeading);
    return row;
}

QPushButton* OfflineDiagnosticsView::resolveButton(const QUuid& conflictID) const
{
    const auto found = m_rows.find(conflictID);
    // Null when no row exists for the id.
    return found == m_rows.end() ? nullptr : found->second.resolve;
}

void OfflineDiagnosticsView::resolve(const QUuid& conflictID)
{
    // The conflict as the model holds it now; one already gone has nothing left to mark.
    const std::vector<QueueConflict>& conflicts = m_model.state().queueState.conflicts;
    const auto conflict = std::find_if(
        conflicts.begin(), conflicts.end(), [&](const QueueConflict& candidate) { return candidate.id == conflictID; });
    if (conflict != conflicts.end())
        runCommand(this, m_model.resolveConflict(*conflict));
}

void OfflineDiagnosticsView::confirmArchive()
{
    // A second click while the confirmation is open does nothing.
    if (m_confirmation)
        return;
    // Window-modal and opened without a loop of its own; the answer arrives as a click.
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("archiveConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(OfflineDiagnosticsPresentation::archiveTitle);
    box->setText(OfflineDiagnosticsPresentation::archiveTitle);
    box->setInformativeText(OfflineDiagnosticsPresentation::archiveMessage);
    QPushButton* archive = box->addButton(QStringLiteral("Archive after correction"), QMessageBox::AcceptRole);
    // Return does not archive by accident: the archive button is not auto-default, and Cancel is
    // both the default and the escape button.
    archive->setAutoDefault(false);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, archive](QAbstractButton* clicked) {
        // Only the archive button sends the command; Cancel sends nothing.
        if (clicked == archive)
            runCommand(this, m_model.archiveOfflineReview());
    });
    m_confirmation = box;
    box->open();
}

bool OfflineDiagnosticsView::event(QEvent* event)
{
    // After the base handling, a move under a new parent widget re-applies the last presentation's
    // visibility; before any render the view hides.
    const bool handled = QWidget::event(event);
    // Placed into a layout after it rendered: show or hide as the model says.
    if (event->type() == QEvent::ParentChange && parentWidget())
        setVisible(m_shown && !m_shown->isEmpty());
    return handled;
}

} // namespace tallyfern
