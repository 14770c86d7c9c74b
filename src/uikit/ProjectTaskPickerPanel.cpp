/*
 * Builds the picker's results panel: a search field above a stack that shows either a scrolling
 * option list or a "no match" label, all inside a rounded box with a violet edge. render takes the
 * open field, the query and the rows from outside. It updates the search field, hands the rows to
 * OptionModel, which resets only when they differ, and shows the label when no row is given.
 * OptionList paints its rows through OptionDelegate, which reads the model's roles and the list's
 * HoverField by reference. A left press and release on one row key leaves as optionClicked, search
 * edits leave as queryEdited, and the colours follow each DesktopAppearance change.
 */
#include "ProjectTaskPickerPanel.h"

#include "TallyfernTypography.h"

#include "DesktopAppearance.h"
#include "HoverField.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"
#include "TallyfernInputStyle.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace tallyfern {

namespace {

// Row geometry in pixels, shared by sizeHint and paint: a row is padding, text and padding tall,
// plus rowSpacing, which paint leaves unfilled as the gap to the next row.
constexpr int rowHorizontalPadding = 9;
constexpr int rowVerticalPadding = 7;
constexpr int rowSpacing = 2;
constexpr int rowLineSpacing = 2;
constexpr int rowCornerRadius = 7;
constexpr int checkmarkSize = 12;
constexpr int checkmarkSpacing = 9;

// A slim bar without arrows, so the rows keep their width; always there while the list scrolls.
QString scrollBarStyle()
{
    // The handle is the secondary label colour at 60 % opacity, read at each call so
    // followAppearance can apply it again after an appearance change; the zero-height add-line and
    // sub-line remove the arrow buttons.
    return QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                          " QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px;"
                          " margin: 0 1px; }"
                          " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                          " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(styleSheetColour(withOpacity(tallyfernSecondaryLabel(), 0.6)));
}

// Both the main Return key and the keypad Enter key count.
bool isReturn(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Options are picked by clicking: Return in the search field does nothing, and is kept from the
// window's shortcuts and from the forms around the picker, which may act on it.
class SearchField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent* event) override
    {
        // Accepting ShortcutOverride tells Qt the field wants the key itself, so no window
        // shortcut bound to Return fires; the press then arrives at keyPressEvent.
        if (event->type() == QEvent::ShortcutOverride && isReturn(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Accepting without calling QLineEdit keeps the press from going on to the parent widgets,
        // and QLineEdit never sees it, so it emits no returnPressed.
        if (isReturn(event)) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// Custom roles begin above Qt::UserRole so they cannot clash with Qt's own; the model answers
// them, and the delegate and the list read them.
enum Role { selectedRole = Qt::UserRole + 1, keyRole, subtitleRole };

// Paints a row: its title (and in the project panel the client under it), a violet checkmark when
// it is marked, and the tint when it is marked or under the pointer.
class OptionDelegate : public QStyledItemDelegate {
public:
    // The delegate holds a reference to the list's HoverField, so it must not outlive the
    // OptionList; the list is created as its parent.
    OptionDelegate(const HoverField<QString>& hovered, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_hovered(hovered)
    { }

    // Width 0 leaves the width to the list. Project rows always get a subtitle and task rows never
    // do, so every row of one panel has the same height, which matches the uniform item sizes the
    // list asks for. For example, with a 17-pixel title line and a 14-pixel caption, a project row
    // is 7 + 17 + 2 + 14 + 7 + 2 = 49 pixels.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        int height = QFontMetrics(TallyfernTypography::optionTitle()).height();
        if (index.data(subtitleRole).isValid())
            height += rowLineSpacing + QFontMetrics(TallyfernTypography::caption()).height();
        return { 0, rowVerticalPadding + height + rowVerticalPadding + rowSpacing };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // The bottom rowSpacing pixels stay unpainted and form the gap between rows.
        const QRect row = option.rect.adjusted(0, 0, 0, -rowSpacing);
        const bool selected = index.data(selectedRole).toBool();
        // The tint is drawn for a marked row, or when the hover field holds this row's key.
        if (selected || m_hovered.is(index.data(keyRole).toString())) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(row), rowCornerRadius, rowCornerRadius);
            painter->fillPath(shape, tallyfernHoverTint());
        }
        const QRect inner = row.adjusted(rowHorizontalPadding, rowVerticalPadding, -rowHorizontalPadding, 0);
        int textWidth = inner.width();
        if (selected) {
            // The checkmark sits against the right padding, centred on the painted row's height.
            // The text then gives up the checkmark and its spacing: 12 + 9 = 21 pixels.
            const int left = inner.right() + 1 - checkmarkSize;
            const QPixmap checkmark = SymbolImage::pixmap(
                QStringLiteral("checkmark"), tallyfernViolet(), checkmarkSize, painter->device()->devicePixelRatioF());
            painter->drawPixmap(QPointF(left, row.top() + (row.height() - checkmarkSize) / 2.0), checkmark);
            textWidth -= checkmarkSize + checkmarkSpacing;
        }
        // On a very narrow row the subtraction can go below zero, so it is clamped.
        textWidth = qMax(0, textWidth);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        const QFontMetrics titleMetrics(TallyfernTypography::optionTitle());
        painter->setFont(TallyfernTypography::optionTitle());
        painter->setPen(tallyfernLabel());
        const QString title = index.data(Qt::DisplayRole).toString();
        // The title is elided only when its full width does not fit.
        painter->drawText(QRect(inner.left(), inner.top(), textWidth, titleMetrics.height()), flags,
            titleMetrics.horizontalAdvance(title) <= textWidth
                ? title
                : titleMetrics.elidedText(title, Qt::ElideRight, textWidth));
        // Only project rows carry a subtitle, the client name, drawn one caption line under the
        // title. An empty client name is still a valid QVariant and still takes its line.
        if (const QVariant subtitle = index.data(subtitleRole); subtitle.isValid()) {
            const QFontMetrics captionMetrics(TallyfernTypography::caption());
            const QString text = subtitle.toString();
            painter->setFont(TallyfernTypography::caption());
            painter->setPen(tallyfernSecondaryLabel());
            painter->drawText(QRect(inner.left(), inner.top() + titleMetrics.height() + rowLineSpacing, textWidth,
                                  captionMetrics.height()),
                flags,
                captionMetrics.horizontalAdvance(text) <= textWidth
                    ? text
                    : captionMetrics.elidedText(text, Qt::ElideRight, textWidth));
        }
        // Restoring keeps this row's font, pen and render hints from carrying over to the next row
        // painted.
        painter->restore();
    }

private:
    const HoverField<QString>& m_hovered;
};

} // namespace

// The rows of the open panel, as given.
class ProjectTaskPickerPanel::OptionModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // A reset happens only when the field or a row changed. Rendering the same state again
    // therefore keeps the list's scroll position, because a reset drops the view's indexes.
    void set(Field field, std::vector<Row> rows)
    {
        if (field == m_field && rows == m_rows)
            return;
        beginResetModel();
        m_field = field;
        m_rows = std::move(rows);
        endResetModel();
    }
    const std::vector<Row>& rows() const { return m_rows; }

    // A flat list: only the invisible root has children.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Guards against an index outside the current rows.
        if (!index.isValid() || index.row() >= int(m_rows.size()))
            return {};
        const Row& row = m_rows[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // The title is the task name in the task panel and the project name in the project
            // panel; the accessible text is the same, so assistive tools read the title.
            return m_field == Field::task ? row.option.taskName : row.option.projectName;
        case subtitleRole:
            // An invalid QVariant for task rows is what makes sizeHint and paint lay out a
            // one-line row.
            return m_field == Field::project ? QVariant(row.option.clientName) : QVariant();
        case selectedRole:
            return row.selected;
        case keyRole:
            // The key is derived from the option, not the row position, so the hover and press
            // state follow a row across model resets.
            return ProjectTaskPickerOptions::rowKey(m_field, row.option);
        default:
            return {};
        }
    }

private:
    Field m_field = Field::project;
    std::vector<Row> m_rows;
};

// The scrolling list of options. It takes no keyboard focus, so the search field keeps it; it
// follows the pointer by row key and reports a left click that starts and ends on one row.
class ProjectTaskPickerPanel::OptionList : public QListView {
public:
    // The list takes no focus, so focus stays in the search field. Marking comes from
    // selectedRole, not from Qt's selection. Mouse tracking on both the view and its viewport
    // sends move events without a button held. The transparent base lets the panel's painted box
    // show through.
    explicit OptionList(QWidget* parent)
        : QListView(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setUniformItemSizes(true);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        QPalette transparent = palette();
        transparent.setColor(QPalette::Base, Qt::transparent);
        setPalette(transparent);
        setItemDelegate(new OptionDelegate(m_hovered, this));
    }

    std::function<void(int row)> onClick;
    const HoverField<QString>& hovered() const { return m_hovered; }

protected:
    // Only a left press records a key, and any other button clears it. The event is accepted
    // without calling QListView, so Qt's own click and selection handling never runs.
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        m_pressedKey = event->button() == Qt::LeftButton ? keyAt(event->position().toPoint()) : QString();
    }

    // A double click counts as a new press, so the second click can still pick the row when it is
    // released.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        event->accept();
        follow(keyAt(event->position().toPoint()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() != Qt::LeftButton)
            return;
        // The recorded key is cleared at every left release, so a later release cannot reuse an
        // old press. A pick needs press and release on the same row key, so dragging off the row
        // cancels it. Because keys are compared rather than positions, a row that moved between
        // press and release still counts.
        const QString pressed = std::exchange(m_pressedKey, QString());
        const QModelIndex index = indexAt(event->position().toPoint());
        if (pressed.isEmpty() || !index.isValid() || index.data(keyRole).toString() != pressed || !onClick)
            return;
        // Only the row index is passed; the constructor's handler reads the option from the model.
        onClick(index.row());
    }

    bool viewportEvent(QEvent* event) override
    {
        // Leaving the viewport clears the hover, so no row stays tinted after the pointer is gone.
        if (event->type() == QEvent::Leave)
            follow(QString());
        return QListView::viewportEvent(event);
    }

private:
    QString keyAt(const QPoint& position) const
    {
        const QModelIndex index = indexAt(position);
        return index.isValid() ? index.data(keyRole).toString() : QString();
    }

    // The pointer is over the row of `key` now (none when empty): the row it left is let go, and
    // only if it still holds the highlight.
    void follow(const QString& key)
    {
        // When the key under the pointer changes, for example from "task:7" to "task:8", the old
        // key is let go and the new one entered. Staying on one row skips the leave, and the
        // viewport repaints only when the held key differs from before.
        const std::optional<QString> before = m_hovered.value();
        if (before && *before != key)
            m_hovered.leave(*before);
        if (!key.isEmpty())
            m_hovered.enter(key);
        if (m_hovered.value() != before)
            viewport()->update();
    }

    HoverField<QString> m_hovered;
    QString m_pressedKey;
};

ProjectTaskPickerPanel::ProjectTaskPickerPanel(QWidget* parent)
    : QWidget(parent)
{
    // The fixed width and translucent background let the rounded corners drawn in paintEvent show
    // what lies behind them.
    setFixedWidth(panelWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    m_search = new SearchField(this);
    m_search->setFont(TallyfernTypography::formBody());
    applyTallyfernInputStyle(m_search);
    // textEdited fires only for user edits, so the setText call in render does not come back out
    // as queryEdited.
    connect(m_search, &QLineEdit::textEdited, this, &ProjectTaskPickerPanel::queryEdited);
    column->addWidget(m_search);

    m_listArea = new QStackedWidget(this);
    // A fixed height keeps the panel from resizing when the stack switches between the list and
    // the label.
    m_listArea->setFixedHeight(listHeight);
    m_model = new OptionModel(this);
    m_list = new OptionList(m_listArea);
    m_list->setModel(m_model);
    m_list->onClick = [this](int row) {
        // A copy: the picker renders again before this returns.
        const Assignment option = m_model->rows()[size_t(row)].option;
        emit optionClicked(option);
    };
    m_noMatch = new QLabel(m_listArea);
    // Plain text, so the no-match text is never read as rich text.
    m_noMatch->setTextFormat(Qt::PlainText);
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setFont(TallyfernTypography::caption());
    m_listArea->addWidget(m_list);
    m_listArea->addWidget(m_noMatch);
    column->addWidget(m_listArea);

    // Colours are read at each call. This runs once now and again on each appearance change,
    // setting the label palette and the scroll-bar sheet and repainting the panel and the list
    // rows.
    const auto followAppearance = [this] {
        QPalette palette = m_noMatch->palette();
        palette.setColor(QPalette::WindowText, tallyfernSecondaryLabel());
        m_noMatch->setPalette(palette);
        m_list->verticalScrollBar()->setStyleSheet(scrollBarStyle());
        update();
        m_list->viewport()->update();
    };
    followAppearance();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, followAppearance);
}

ProjectTaskPickerPanel::~ProjectTaskPickerPanel() = default;

bool ProjectTaskPickerPanel::focusNextPrevChild(bool)
{
    // The search field is the panel's one stop: Tab would otherwise leave for the window's
    // controls under the panel while it stays open.
    return true;
}

void ProjectTaskPickerPanel::render(Field field, const QString& query, std::vector<Row> rows)
{
    m_field = field;
    m_search->setObjectName(
        field == Field::task ? QStringLiteral("task-search-field") : QStringLiteral("project-search-field"));
    m_search->setPlaceholderText(ProjectTaskPickerOptions::searchPlaceholder(field));
    // setText moves the cursor to the end, so it is called only when the text differs; this keeps
    // the cursor where the user is typing.
    if (m_search->text() != query)
        m_search->setText(query);
    m_noMatch->setText(ProjectTaskPickerOptions::noMatchText(field));
    // Whether the list is empty is read before `rows` is moved into the model.
    const bool empty = rows.empty();
    m_model->set(field, std::move(rows));
    // The cast gives both branches of the conditional one type.
    m_listArea->setCurrentWidget(empty ? static_cast<QWidget*>(m_noMatch) : m_list);
}

QListView* ProjectTaskPickerPanel::optionList() const
{
    return m_list;
}

const std::optional<QString>& ProjectTaskPickerPanel::hoveredOptionID() const
{
    return m_list->hovered().value();
}

QRect ProjectTaskPickerPanel::optionRect(int row) const
{
    // An out-of-range row gives an empty rect. The row's rect is clipped to the viewport, so a
    // partly scrolled row gives only its visible part, which is then mapped from viewport to panel
    // coordinates.
    if (row < 0 || row >= m_model->rowCount({}))
        return {};
    const QRect inViewport = m_list->visualRect(m_model->index(row)).intersected(m_list->viewport()->rect());
    if (inViewport.isEmpty())
        return {};
    return QRect(m_list->viewport()->mapTo(this, inViewport.topLeft()), inViewport.size());
}

void ProjectTaskPickerPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel border on whole pixels, so the widget's edge does not
    // cut it.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(shape, tallyfernField());
    painter.setPen(QPen(withOpacity(tallyfernViolet(), 0.45), 1));
    painter.drawPath(shape);
}

} // namespace tallyfern
