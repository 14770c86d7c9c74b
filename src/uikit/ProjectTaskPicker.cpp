/*
 * Keeps the picker's state in plain fields: the assignments, the chosen id, the kept assignment,
 * the open field, the focus target and the query. render() derives the widgets from them: the
 * selector texts, the open marks, the box's tint and the panel's rows. User actions (toggle, pick,
 * dismiss, query edits) change fields and then call render. Keyboard focus moves separately
 * through moveFocus and applyFocus. The overlay and its panel are made lazily in the window by
 * ensureOverlay, and remade when the picker ends up in another window.
 */
#include "ProjectTaskPicker.h"

#include "TallyfernTypography.h"

#include "AnchoredOverlay.h"
#include "DesktopAppearance.h"
#include "ProjectTaskPickerPanel.h"
#include "ProjectTaskPickerSelector.h"
#include "TallyfernColors.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

using Options = ProjectTaskPickerOptions;

constexpr int stackSpacing = 7;
// The divider starts 40 pixels from the left edge and runs to the right edge.
constexpr int dividerInset = 40;
constexpr qreal boxRadius = 10;
// The outline is 1.5 pixels while a panel is open and 1 otherwise.
constexpr qreal openStrokeWidth = 1.5;
constexpr qreal strokeWidth = 1;

// The rounded box behind the two selectors: the field colour, the open selector's tint, the line
// between the selectors and the outline, violet while a panel is open.
class SelectorBox : public QWidget {
public:
    // Repaints on appearance changes because every colour is read at paint time.
    explicit SelectorBox(QWidget* parent)
        : QWidget(parent)
    {
        connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
    }

    // Only stores the pointers; until this is called, paintEvent draws no divider.
    void setSelectors(QWidget* project, QWidget* task)
    {
        m_project = project;
        m_task = task;
    }

    // A null selector means none is open; the box repaints only when the value changes.
    void setOpen(QWidget* selector)
    {
        if (m_open == selector)
            return;
        m_open = selector;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal stroke = m_open ? openStrokeWidth : strokeWidth;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), boxRadius, boxRadius);
        painter.fillPath(shape, tallyfernField());
        painter.save();
        // Clipping to the rounded path keeps the open tint and the divider from spilling past the
        // corners.
        painter.setClipPath(shape);
        if (m_open)
            painter.fillRect(m_open->geometry(), tallyfernHoverTint());
        if (m_project && m_task) {
            // geometry().bottom() is inclusive, hence the +1. If the project selector spans y 0 to
            // 43, top is 44, the task selector starts at 45, and the divider is 1 pixel high: the
            // spacing added between the rows.
            const int top = m_project->geometry().bottom() + 1;
            painter.fillRect(QRect(dividerInset, top, width() - dividerInset, m_task->y() - top), tallyfernBorder());
        }
        painter.restore();
        // The whole outline inside the box, so the window does not cut half of it away.
        const qreal inset = stroke / 2;
        painter.setPen(QPen(m_open ? tallyfernViolet() : tallyfernBorder(), stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(inset, inset, -inset, -inset), boxRadius - inset, boxRadius - inset);
    }

private:
    QWidget* m_project = nullptr;
    QWidget* m_task = nullptr;
    QWidget* m_open = nullptr;
};

} // namespace

// m_retainedSelection is initialised from the two members before it, as the header declares them;
// with no kept value yet, an id missing from the first list starts with no selection.
ProjectTaskPicker::ProjectTaskPicker(std::vector<Assignment> assignments, QString selectionID, QWidget* parent)
    : QWidget(parent)
    , m_assignments(std::move(assignments))
    , m_selectionID(std::move(selectionID))
    , m_retainedSelection(Options::selectedAssignment(m_assignments, m_selectionID, std::nullopt))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(stackSpacing);

    m_caption = new QLabel(QStringLiteral("Project & task"), this);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setFont(TallyfernTypography::fieldCaption());
    column->addWidget(m_caption);

    auto* box = new SelectorBox(this);
    m_box = box;
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_projectSelector = new ProjectTaskPickerSelector(QStringLiteral("building.2"), box);
    m_projectSelector->setObjectName(QStringLiteral("project-selector"));
    m_projectSelector->setAccessibleName(QStringLiteral("Project"));
    m_taskSelector = new ProjectTaskPickerSelector(QStringLiteral("checkmark.circle"), box);
    m_taskSelector->setObjectName(QStringLiteral("task-selector"));
    m_taskSelector->setAccessibleName(QStringLiteral("Task"));
    rows->addWidget(m_projectSelector);
    // The line between the two rows, drawn by the box.
    rows->addSpacing(1);
    rows->addWidget(m_taskSelector);
    // The box needs the selectors to place the divider and the open tint.
    box->setSelectors(m_projectSelector, m_taskSelector);
    column->addWidget(box);

    connect(m_projectSelector, &QAbstractButton::clicked, this, [this] { toggle(Field::project); });
    connect(m_taskSelector, &QAbstractButton::clicked, this, [this] { toggle(Field::task); });

    // The caption's palette colour is set now and again on each appearance change, since a palette
    // does not re-read tallyfernSecondaryLabel by itself.
    const auto followAppearance = [this] {
        QPalette palette = m_caption->palette();
        palette.setColor(QPalette::WindowText, tallyfernSecondaryLabel());
        m_caption->setPalette(palette);
    };
    followAppearance();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, followAppearance);
    // No field is open yet, so this render only fills the selector texts.
    render();
}

// m_overlay is a QPointer, so if the window already destroyed the overlay the pointer is null and
// this delete does nothing.
ProjectTaskPicker::~ProjectTaskPicker()
{
    // The panel lives in the window, which may outlive the picker.
    delete m_overlay;
}

void ProjectTaskPicker::setAssignments(std::vector<Assignment> assignments)
{
    // sameIDs compares ids in order. When they match, the chosen id is listed or unlisted exactly
    // as before, so the kept copy needs no refresh; render still runs, so changed names show.
    const bool idsChanged = !Options::sameIDs(m_assignments, assignments);
    m_assignments = std::move(assignments);
    if (idsChanged)
        m_retainedSelection = Options::retainedSelection(m_assignments, m_selectionID, m_retainedSelection);
    render();
}

void ProjectTaskPicker::setSelectionID(const QString& selectionID)
{
    if (m_selectionID == selectionID)
        return;
    m_selectionID = selectionID;
    // Becomes the listed assignment under the new id; when none is listed, the previous kept value
    // stays.
    m_retainedSelection = Options::retainedSelection(m_assignments, m_selectionID, m_retainedSelection);
    render();
}

std::optional<Assignment> ProjectTaskPicker::selectedAssignment() const
{
    return Options::selectedAssignment(m_assignments, m_selectionID, m_retainedSelection);
}

ProjectTaskPickerPanel* ProjectTaskPicker::panel() const
{
    return m_panel;
}

void ProjectTaskPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The panel is not inside the picker, so it would stay usable.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        dismiss();
}

void ProjectTaskPicker::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Closes any open panel and clears the focus target.
    dismiss();
}

void ProjectTaskPicker::toggle(Field field)
{
    // Clicking the open field closes it; clicking the other field switches straight to it. With
    // the project panel open, a click on Task makes the task panel active.
    const std::optional<Field> next = m_activeField == field ? std::nullopt : std::optional(field);
    m_activeField = next;
    // Each toggle clears the query, so the new panel starts unfiltered.
    m_query.clear();
    render();
    moveFocus(next);
}

void ProjectTaskPicker::pick(const Assignment& option)
{
    // With no panel open there is no step to apply the option to.
    if (!m_activeField)
        return;
    std::optional<QString> picked;
    if (*m_activeField == Field::task) {
        picked = option.id;
        m_selectionID = option.id;
        // The option itself is kept, so it stays shown if the owner's list later drops it. The
        // panel then closes and the focus target clears.
        m_retainedSelection = option;
        m_activeField.reset();
        m_focusedField.reset();
    } else {
        // When the project is no longer listed, the selection stays as it was, but the panel still
        // moves on to tasks.
        if (const std::optional<Assignment> first = Options::firstOfProject(m_assignments, option.projectID)) {
            picked = first->id;
            m_selectionID = first->id;
            m_retainedSelection = first;
        }
        m_activeField = Field::task;
        // The panel stays open and switches to tasks; its search field takes the focus one
        // event-loop turn later.
        moveFocus(Field::task);
    }
    m_query.clear();
    render();
    // Last: the owner may render the picker again from here.
    if (picked)
        emit selectionChanged(*picked);
}

void ProjectTaskPicker::dismiss()
{
    // Repeated hide or disable events therefore cause no extra render.
    if (!m_activeField && !m_focusedField)
        return;
    m_activeField.reset();
    m_focusedField.reset();
    render();
}

void ProjectTaskPicker::moveFocus(std::optional<Field> target)
{
    if (!target) {
        m_focusedField.reset();
        applyFocus();
        return;
    }
    // The search field of a panel opened just now is focused once the panel is in place. Each
    // call sets its own target when it runs, even when a later one is on its way.
    QMetaObject::invokeMethod(
        this,
        [this, target] {
            // The call has `this` as its context, so Qt drops it if the picker is destroyed first.
            m_focusedField = target;
            applyFocus();
        },
        Qt::QueuedConnection);
}

void ProjectTaskPicker::applyFocus()
{
    // Before the first panel opens there is nothing to focus or restore.
    if (!m_panel)
        return;
    QLineEdit* search = m_panel->searchField();
    // The search field takes focus only when the target matches the open field and the overlay is
    // shown. A target that arrives after its panel closed or switched falls through to restoring
    // the earlier focus.
    if (m_focusedField && m_focusedField == m_activeField && m_overlay && m_overlay->isVisible()) {
        search->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus goes back where it was before the panel opened, else nowhere: hidden, the panel
    // would hand it to whatever comes next in the window.
    QWidget* focused = window()->focusWidget();
    // Focus outside the panel is left where it is.
    if (!focused || !m_panel->isAncestorOf(focused))
        return;
    QWidget* before = m_focusBeforeOpen;
    // The earlier widget gets the focus back only if it is still in this window, visible, enabled
    // and not inside the overlay; otherwise the focus is cleared.
    if (before && before->window() == window() && before->isVisible() && before->isEnabled()
        && !m_overlay->isAncestorOf(before))
        before->setFocus(Qt::OtherFocusReason);
    else
        focused->clearFocus();
}

void ProjectTaskPicker::render()
{
    const std::optional<Assignment> selected = selectedAssignment();
    if (selected) {
        m_projectSelector->setTexts(selected->projectName, selected->clientName);
        m_taskSelector->setTexts(selected->taskName, std::nullopt);
    } else {
        m_projectSelector->setTexts(Options::searchPlaceholder(Field::project), std::nullopt);
        m_taskSelector->setTexts(Options::searchPlaceholder(Field::task), std::nullopt);
    }
    // taskOptions lists nothing without a selection, so the task selector stays disabled until a
    // selection exists.
    m_taskSelector->setEnabled(selected.has_value());
    m_projectSelector->setOpen(m_activeField == Field::project);
    m_taskSelector->setOpen(m_activeField == Field::task);
    ProjectTaskPickerSelector* open = nullptr;
    if (m_activeField)
        open = *m_activeField == Field::project ? m_projectSelector : m_taskSelector;
    static_cast<SelectorBox*>(m_box)->setOpen(open);

    if (!m_activeField) {
        if (m_overlay && m_overlay->isVisible()) {
            // Focus is moved out before hiding, while the panel is still visible; hiding first
            // would let the focus pass to the next widget in the window.
            applyFocus();
            m_overlay->hide();
        }
        return;
    }
    // Makes sure m_panel exists before its rows are rendered.
    ensureOverlay();
    const Field field = *m_activeField;
    std::vector<ProjectTaskPickerPanel::Row> rows;
    // filteredOptions returns a new vector, so its elements can be moved into the rows. In the
    // project panel a row is marked when it shares the selected project; in the task panel, when
    // it is the selected assignment.
    for (Assignment& option : Options::filteredOptions(m_assignments, selected, field, m_query)) {
        const bool marked = Options::isSelected(field, option, selected);
        rows.push_back({ std::move(option), marked });
    }
    m_panel->render(field, m_query, std::move(rows));
    if (!m_overlay->isVisible()) {
        // Recorded only on the render that opens the overlay. Renders for query edits come later,
        // when the search field has the focus and would otherwise be recorded.
        m_focusBeforeOpen = window()->focusWidget();
        m_overlay->open();
    }
}

void ProjectTaskPicker::ensureOverlay()
{
    QWidget* host = window();
    // Rebuilt only when the picker's window is no longer the overlay's parent, for example after
    // the picker moves to another window.
    if (m_overlay && m_overlay->parentWidget() == host)
        return;
    delete m_overlay;
    m_overlay = new AnchoredOverlay(host);
    m_panel = new ProjectTaskPickerPanel;
    m_overlay->setContent(m_panel);
    m_overlay->setContentShadow(true);
    m_overlay->setAnchor(this, AnchoredOverlay::Side::below);
    m_overlay->setPassThrough(m_box);
    connect(m_overlay, &AnchoredOverlay::dismissRequested, this, &ProjectTaskPicker::dismiss);
    // Each edit re-renders the panel with the rows filtered by the new query.
    connect(m_panel, &ProjectTaskPickerPanel::queryEdited, this, [this](const QString& query) {
        m_query = query;
        render();
    });
    connect(m_panel, &ProjectTaskPickerPanel::optionClicked, this, &ProjectTaskPicker::pick);
}

} // namespace tallyfern
