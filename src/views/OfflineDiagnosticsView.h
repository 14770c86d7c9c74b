#pragma once

#include "ModelSubscription.h"
#include "OfflineDiagnosticsPresentation.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallyfern {

class TrackerModel;

// The part of the saved-time review about saved work that cannot be replayed by itself: saved
// offline time held back for review, which the user corrects in the web timesheet and then
// archives after a confirmation, and each saved action the server refused, which the user marks
// as reviewed. One item of the review's list, its elements 16 pixels apart; with nothing to show
// it hides and takes no room.
//
// Commands start without being waited for; what they change shows through the model.
class OfflineDiagnosticsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 16;

    explicit OfflineDiagnosticsView(TrackerModel& model, QWidget* parent = nullptr);
    ~OfflineDiagnosticsView() override;

    const OfflineDiagnosticsPresentation& presentation() const { return *m_shown; }
    // The archive confirmation while it is open.
    QMessageBox* confirmation() const { return m_confirmation; }
    // The "I've reviewed this action" button of a listed conflict.
    QPushButton* resolveButton(const QUuid& conflictID) const;

protected:
    bool event(QEvent* event) override;

private:
    struct ConflictRow {
        QWidget* row = nullptr;
        QLabel* message = nullptr;
        QPushButton* resolve = nullptr;
    };

    void build();
    void render();
    void apply(const OfflineDiagnosticsPresentation& shown);
    ConflictRow makeConflictRow(const QUuid& id);
    void confirmArchive();
    void resolve(const QUuid& conflictID);

    TrackerModel& m_model;
    std::optional<OfflineDiagnosticsPresentation> m_shown;

    QVBoxLayout* m_stack = nullptr;
    QWidget* m_reviewSection = nullptr;
    QLabel* m_review = nullptr;
    QPushButton* m_archive = nullptr;
    std::map<QUuid, ConflictRow> m_rows;
    QPointer<QMessageBox> m_confirmation;
    std::unique_ptr<ModelSubscription> m_subscription;
};

} // namespace tallyfern
