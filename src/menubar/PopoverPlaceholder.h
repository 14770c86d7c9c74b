#pragma once

#include "ModelSubscription.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace tallyfern {

class TrackerModel;

// What the popover shows until the tracker's own screens are in place: the name, the sign-in
// state, and the way to sign in. It keeps the popover's size.
class PopoverPlaceholder : public QWidget {
    Q_OBJECT

public:
    explicit PopoverPlaceholder(TrackerModel& model, QWidget* parent = nullptr);
    ~PopoverPlaceholder() override;

    QSize sizeHint() const override;

private:
    void render();

    TrackerModel& m_model;
    QLabel* m_status = nullptr;
    QPushButton* m_signIn = nullptr;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
