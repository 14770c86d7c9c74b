#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>

namespace tallyfern {

// One row of the project-and-task picker's box: a symbol, a title with an optional subtitle under
// it and a chevron that turns up while the row's panel is open. The whole row is the button. The
// texts are painted as plain text (never as the button's text, so "&" stays a character) and cut
// short with "…" when the row is too narrow. A click does not take the keyboard focus.
class ProjectTaskPickerSelector : public QAbstractButton {
    Q_OBJECT

public:
    explicit ProjectTaskPickerSelector(const QString& symbol, QWidget* parent = nullptr);

    // The title, and the subtitle shown under it when there is one (an empty one still takes its
    // line).
    void setTexts(const QString& title, const std::optional<QString>& subtitle);
    const QString& title() const { return m_title; }
    const std::optional<QString>& subtitle() const { return m_subtitle; }
    // The row's panel is open: violet symbol, chevron up. The box behind tints the open row.
    void setOpen(bool open);
    bool isOpen() const { return m_open; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    std::optional<QString> m_subtitle;
    bool m_open = false;
};

} // namespace tallyfern
