#pragma once

#include "TallyfernPromptSurface.h"

#include <functional>

class QLabel;
class QPushButton;

namespace tallyfern {

class PromptCardButton;

// Asks before a stopped entry is deleted: "Cancel" and "Delete", both disabled while a command
// runs. It holds no state of the model and runs no command; it only raises its callbacks. A
// callback that removes the card should delete it later, not at once. There is no Return action:
// Return never deletes.
class DeleteEntryConfirmationView : public TallyfernPromptSurface {
    Q_OBJECT

public:
    static constexpr int cardWidth = 360;

    DeleteEntryConfirmationView(
        bool isBusy, std::function<void()> onCancel, std::function<void()> onDelete, QWidget* parent = nullptr);

    bool isBusy() const { return m_isBusy; }
    void setBusy(bool isBusy);

    // What Escape does: raises the cancel callback, unless a command runs.
    void cancel();

    QPushButton* cancelButton() const;
    QPushButton* deleteButton() const;
    QLabel* title() const { return m_title; }
    QLabel* message() const { return m_message; }

    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

private:
    bool m_isBusy;
    std::function<void()> m_onCancel;
    std::function<void()> m_onDelete;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    PromptCardButton* m_cancel = nullptr;
    PromptCardButton* m_delete = nullptr;
};

} // namespace tallyfern
