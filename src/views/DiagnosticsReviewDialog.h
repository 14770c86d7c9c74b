#pragma once

#include <QByteArray>
#include <QDialog>

class QPlainTextEdit;

namespace tallyfern {

// The review of a support report before it is saved: what the report holds and leaves out, the
// report itself exactly as it will be saved (read-only, selectable, in a fixed-width font), and a
// choice between saving it (the default button, which accepts the dialog) and cancelling.
// Every text is shown as plain text.
class DiagnosticsReviewDialog final : public QDialog {
    Q_OBJECT

public:
    explicit DiagnosticsReviewDialog(const QByteArray& report, QWidget* parent = nullptr);

    // The report as shown: its bytes decoded as UTF-8, invalid sequences replaced.
    QString reportText() const;
    QPlainTextEdit* reportView() const { return m_reportView; }

private:
    QPlainTextEdit* m_reportView = nullptr;
};

} // namespace tallyfern
