#include "WorkItemLink.h"

#include "SymbolImage.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "WebAddress.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>

namespace tallyfern {

namespace {

constexpr int arrowSize = 8;
constexpr int arrowSpacing = 3;
const QString arrowSymbol = QStringLiteral("arrow.up.right");

QFont linkFont()
{
    QFont font = TallyfernTypography::entryMetadata();
    font.setWeight(QFont::DemiBold);
    return font;
}

// A flat link: the label as plain text, then the arrow, in violet. The label is painted, never
// set as the button's text, so an "&" in it is a character and no shortcut.
class LinkButton : public QAbstractButton {
public:
    explicit LinkButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFont(linkFont());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }

    void setLabel(const QString& label)
    {
        m_label = label;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(m_label) + arrowSpacing + arrowSize, qMax(metrics.height(), arrowSize) };
    }

    QSize minimumSizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(QStringLiteral("…")) + arrowSpacing + arrowSize, sizeHint().height() };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (isDown())
            painter.setOpacity(0.7);
        const QFontMetrics metrics(font());
        const int textSpace = qMax(0, width() - arrowSpacing - arrowSize);
        // Elided only when short of room: at exactly its width a text may still come back elided.
        const QString text = metrics.horizontalAdvance(m_label) <= textSpace
            ? m_label
            : metrics.elidedText(m_label, Qt::ElideRight, textSpace);
        const int textWidth = metrics.horizontalAdvance(text);
        QFont textFont = font();
        // Keyboard focus shows as an underline; a click does not take the focus.
        textFont.setUnderline(hasFocus());
        painter.setFont(textFont);
        painter.setPen(tallyfernViolet());
        painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        const QPixmap arrow = SymbolImage::pixmap(arrowSymbol, tallyfernViolet(), arrowSize, devicePixelRatioF());
        painter.drawPixmap(QPoint(textWidth + arrowSpacing, (height() - arrowSize) / 2), arrow);
    }

private:
    QString m_label;
};

// A text from outside as a tooltip: Qt shows tooltips as rich text when they look like it, so the
// text goes in escaped, as a paragraph of rich text that shows exactly that text.
QString toolTipText(const QString& text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace

WorkItemLink::WorkItemLink(WorkItem workItem, Opener opener, QWidget* parent)
    : QWidget(parent)
    , m_workItem(std::move(workItem))
    , m_opener(std::move(opener))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* button = new LinkButton(this);
    m_button = button;
    m_plain = new QLabel(this);
    m_plain->setTextFormat(Qt::PlainText);
    m_plain->setFont(linkFont());
    layout->addWidget(m_button);
    layout->addWidget(m_plain);
    // Given more room than it needs, the link keeps to the leading edge.
    layout->addStretch();
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // Copies: the opener may replace the item or remove this link.
        const WorkItem item = m_workItem;
        const Opener opener = m_opener;
        open(item, opener);
    });
    render();
}

void WorkItemLink::setWorkItem(WorkItem workItem)
{
    if (m_workItem == workItem)
        return;
    m_workItem = std::move(workItem);
    render();
}

bool WorkItemLink::canOpen(const WorkItem& workItem)
{
    return isOpenableWebAddress(workItem.url);
}

QString WorkItemLink::toolTip(const WorkItem& workItem)
{
    return toolTipText(workItem.title ? *workItem.title : workItem.url.toString());
}

void WorkItemLink::open(const WorkItem& workItem, const Opener& opener)
{
    if (canOpen(workItem) && opener)
        opener(workItem.url);
}

void WorkItemLink::render()
{
    const bool openable = canOpen(m_workItem);
    static_cast<LinkButton*>(m_button)->setLabel(m_workItem.label());
    m_button->setToolTip(toolTip(m_workItem));
    m_button->setAccessibleName(m_workItem.openActionTitle());
    m_plain->setText(m_workItem.label());
    // An address that may not be opened is not shown either; a title still is.
    m_plain->setToolTip(toolTipText(m_workItem.title.value_or(QString())));
    m_button->setVisible(openable);
    m_plain->setVisible(!openable);
}

} // namespace tallyfern
