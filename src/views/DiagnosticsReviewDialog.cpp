/*
 * Lays out the review dialog from top to bottom: a bold message, an informative text capped at the
 * report's width, the report in a fixed-size read-only view with a fixed-width font, and Save and
 * Cancel. The button box's accept and reject roles map straight onto the dialog's accept and
 * reject, so the caller learns the outcome from the dialog's result code.
 */
#include "DiagnosticsReviewDialog.h"

#include "DiagnosticsExportDialogs.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

constexpr int reportViewWidth = 560;
constexpr int reportViewHeight = 300;
constexpr int reportFontPixelSize = 11;

// Plain-text format, so a label shows its text exactly as written and never reads it as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

DiagnosticsReviewDialog::DiagnosticsReviewDialog(const QByteArray& report, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("diagnosticsReview"));
    setWindowTitle(DiagnosticsExportDialogs::reviewMessageText);

    QLabel* message = plainLabel(DiagnosticsExportDialogs::reviewMessageText, this);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    QLabel* informative = plainLabel(DiagnosticsExportDialogs::reviewInformativeText, this);
    // Capped at the report view's width so a long wrapped text does not widen the dialog.
    informative->setMaximumWidth(reportViewWidth);

    m_reportView = new QPlainTextEdit(this);
    m_reportView->setReadOnly(true);
    m_reportView->setUndoRedoEnabled(false);
    // Selection stays possible although the view is read-only, so the user can copy parts of the
    // report.
    m_reportView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(reportFontPixelSize);
    fixed.setWeight(QFont::Normal);
    m_reportView->setFont(fixed);
    // Long lines wrap at the view's width; only the vertical scroll bar is ever needed.
    m_reportView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_reportView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_reportView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_reportView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Fixed at 560 by 300 pixels; with SetFixedSize below, the dialog's own size follows from this
    // and cannot be changed by the user.
    m_reportView->setFixedSize(reportViewWidth, reportViewHeight);
    m_reportView->setPlainText(QString::fromUtf8(report));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(DiagnosticsExportDialogs::saveButtonTitle, QDialogButtonBox::AcceptRole);
    buttons->addButton(DiagnosticsExportDialogs::cancelButtonTitle, QDialogButtonBox::RejectRole);
    // Both default and auto-default, so Return saves.
    save->setDefault(true);
    save->setAutoDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(informative);
    layout->addWidget(m_reportView);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    save->setFocus();
}

QString DiagnosticsReviewDialog::reportText() const
{
    return m_reportView->toPlainText();
}

} // namespace tallyfern
