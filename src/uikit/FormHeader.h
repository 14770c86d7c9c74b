#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace tallyfern {

class FormCloseButton;

// The top row of a small form (the entry composer, the entry editor): its title on the leading
// side, then optionally a control of the owner's with 6 pixels of room after it, then the close
// button. Insets of 18 pixels at the sides, 16 on top and 14 below.
class FormHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int titlePixelSize = 15;

    explicit FormHeader(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Puts `accessory` (taken over) before the close button; a second call replaces the first.
    void setAccessory(QWidget* accessory);

    QLabel* titleLabel() const { return m_title; }
    FormCloseButton* closeButton() const { return m_close; }
    QWidget* accessory() const { return m_accessory; }

private:
    QLabel* m_title = nullptr;
    // Holds the accessory; hidden while there is none.
    QWidget* m_accessorySlot = nullptr;
    FormCloseButton* m_close = nullptr;
    QPointer<QWidget> m_accessory;
};

} // namespace tallyfern
