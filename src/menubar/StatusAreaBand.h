#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace tallyfern {

class ElidedTextLabel;
class MenuBarViewContext;

// The band under the week strip that shows the model's last result or error text as an orange
// banner: a warning symbol, the text in as many lines as it needs, and a close button that clears
// it. Without a text the band is hidden and takes no space; an empty text still shows the banner.
class StatusAreaBand : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 10;

    explicit StatusAreaBand(MenuBarViewContext& context, QWidget* parent = nullptr);

    // Re-reads the model's text.
    void render();

    bool showsBanner() const { return !isHidden(); }
    QString text() const;
    QAbstractButton* closeButton() const { return m_close; }
    ElidedTextLabel* textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The symbols and the text in the desktop's warning orange of the current appearance.
    void applyColours();

    MenuBarViewContext& m_context;
    QLabel* m_symbol = nullptr;
    ElidedTextLabel* m_text = nullptr;
    QAbstractButton* m_close = nullptr;
};

} // namespace tallyfern
