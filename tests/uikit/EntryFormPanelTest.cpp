/*
 * Checks the entry form panel through a subclass that opens its protected seams. It checks the
 * order in which the panel stacks its header, picker, note row, warning, billable box, added rows
 * and footer. It also checks how the work date follows a date chosen in the footer, and a change
 * of calendar that is not announced as a choice. Every form starts from the same Auckland
 * calendar, assignment "a" and instant, so the expected instants below are worked out from those.
 */
#include "EntryFormPanel.h"

#include "DurationWarning.h"
#include "FormFooter.h"
#include "FormHeader.h"
#include "NoteDurationRow.h"
#include "ProjectTaskPicker.h"
#include "VioletCheckBox.h"
#include "WorkDatePicker.h"

#include <QLabel>
#include <QLayout>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using namespace tallyfern;

namespace {

Instant at(const char* utc)
{
    // Parses an ISO 8601 UTC text such as "2024-03-04T11:00:00Z" into an Instant.
    return Instant::fromDateTime(QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate));
}

const OrganizationCalendar auckland(QTimeZone("Pacific/Auckland"), 2);

// The form's own seams, which the composer and the editor reach from inside.
class Form : public EntryFormPanel {
public:
    using EntryFormPanel::addFieldRow;
    using EntryFormPanel::EntryFormPanel;
    using EntryFormPanel::followCalendar;
};

std::unique_ptr<Form> makeForm(bool warningUnderBillable, QWidget* accessory = nullptr)
{
    // The starting instant 2024-03-04T11:00Z is midnight at the start of 5 March in Auckland,
    // which runs thirteen hours ahead of UTC in March.
    return std::make_unique<Form>(
        EntryFormPanel::Shape {
            .width = 390,
            .title = QStringLiteral("Title"),
            .headerAccessory = accessory,
            .row = NoteDurationRow::Shape { .notePlaceholder = QStringLiteral("Note") },
            .warningUnderBillable = warningUnderBillable,
        },
        auckland, QStringLiteral("a"), at("2024-03-04T11:00:00Z"), [] { return false; });
}

TEST(EntryFormPanel, StacksTheFieldsInTheFormsOrderAndItsOwnRowsLast)
{
    // Both placements of the warning are laid out, and only the order of the warning and the
    // billable box should differ between them.
    for (const bool underBillable : { false, true }) {
        SCOPED_TRACE(underBillable ? "warning under the billable box" : "warning above the billable box");
        auto* link = new QLabel(QStringLiteral("link"));
        const std::unique_ptr<Form> form = makeForm(underBillable, link);
        auto* own = new QLabel(QStringLiteral("own row"));
        form->addFieldRow(own);
        // The warning is shown so that the layout gives it a place; activate() then sets every
        // position before the positions are compared.
        form->warning()->show();
        form->show();
        form->layout()->activate();

        EXPECT_EQ(form->header()->accessory(), link);
        EXPECT_EQ(form->header()->titleLabel()->text(), QStringLiteral("Title"));
        EXPECT_LT(form->picker()->y(), form->noteDurationRow()->y());
        const int warning = form->warning()->y();
        const int billable = form->billableBox()->y();
        EXPECT_EQ(warning > billable, underBillable);
        EXPECT_GT(own->y(), std::max(warning, billable));
        EXPECT_GT(form->footer()->y(), own->y());
        EXPECT_EQ(form->width(), 390);
    }
}

TEST(EntryFormPanel, AChosenDateIsTheFormsOwnAndAnotherCalendarKeepsTheDay)
{
    const std::unique_ptr<Form> form = makeForm(false);
    int announced = 0;
    QObject::connect(form.get(), &EntryFormPanel::workDateChosen, [&] { ++announced; });
    EXPECT_EQ(form->workDate(), at("2024-03-04T11:00:00Z"));
    EXPECT_EQ(form->assignmentID(), QStringLiteral("a"));
    EXPECT_EQ(form->picker()->selectionID(), QStringLiteral("a"));

    form->footer()->datePicker()->setDate(QDate(2024, 3, 7));
    EXPECT_EQ(announced, 1);
    // Choosing 7 March gives midnight of 7 March in Auckland, which is 2024-03-06T11:00Z at
    // UTC+13, and the choice is announced once.
    EXPECT_EQ(form->workDate(), at("2024-03-06T11:00:00Z"));

    // Thursday stays Thursday, now from its start in New York; that is no choice of the user's.
    form->followCalendar(OrganizationCalendar(QTimeZone("America/New_York"), 1));
    // Midnight of 7 March in New York is 05:00 UTC, at UTC−5 before daylight time begins;
    // announced stays 1 because following a calendar is not announced.
    EXPECT_EQ(form->workDate(), at("2024-03-07T05:00:00Z"));
    EXPECT_EQ(announced, 1);
}

} // namespace
