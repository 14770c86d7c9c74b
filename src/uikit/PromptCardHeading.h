#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace tallyfern {

// The top of a prompt card: its badge, then its title over its message, which wraps onto as many
// lines as it needs. The texts follow the appearance's label colours.
class PromptCardHeading : public QWidget {
public:
    PromptCardHeading(const QString& symbol, QColor (*tint)(), const QString& title, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* message() const { return m_message; }

private:
    void applyColours();

    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace tallyfern
