#pragma once

#include <QAbstractButton>
#include <QString>

namespace tallyfern {

// A decision of the idle panel as a full-width row: a semibold title and, when given, a wrapping
// detail in the secondary colour under it, with 18 pixels of inset at the sides and 16 above and
// below. The whole row takes the click. It is drawn on the panel colour, on the selection tint
// while pressed, with no border; disabled, its title turns secondary too. A click does not take
// the keyboard focus.
class IdleDecisionRowButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int sideInset = 18;
    static constexpr int verticalInset = 16;
    static constexpr int lineSpacing = 4;

    explicit IdleDecisionRowButton(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDetail(const QString& detail);
    const QString& title() const { return m_title; }
    const QString& detail() const { return m_detail; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The heights of the title and of the detail wrapped at `textWidth`.
    int titleHeight(int textWidth) const;
    int detailHeight(int textWidth) const;

    QString m_title;
    QString m_detail;
};

} // namespace tallyfern
