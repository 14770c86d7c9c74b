#include "WorkDatePicker.h"

#include <QCalendarWidget>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

Instant at(const char* utc)
{
    return Instant::fromDateTime(QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate));
}

// Auckland is a day ahead of the computer's zone in the evening: its work days start at 11:00 UTC
// the day before (13 hours ahead in March).
const OrganizationCalendar auckland(QTimeZone("Pacific/Auckland"), 2);

TEST(WorkDatePicker, ShowsAndEditsTheDayInTheOrganisationCalendar)
{
    WorkDatePicker picker(auckland);
    std::vector<Instant> picked;
    QObject::connect(&picker, &WorkDatePicker::workDateChanged, [&](Instant day) { picked.push_back(day); });

    // The start of Tuesday 5 March in Auckland is Monday evening in UTC; the picker shows Tuesday.
    picker.setWorkDate(at("2024-03-04T11:00:00Z"));
    EXPECT_EQ(picker.date(), QDate(2024, 3, 5));
    // Any time of the day shows that day, and the work date is its start.
    picker.setWorkDate(at("2024-03-05T09:30:00Z"));
    EXPECT_EQ(picker.date(), QDate(2024, 3, 5));
    EXPECT_EQ(picker.workDate(), at("2024-03-04T11:00:00Z"));
    EXPECT_TRUE(picked.empty());

    // The user picks Thursday: the start of Thursday in Auckland.
    picker.setDate(QDate(2024, 3, 7));
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.back(), at("2024-03-06T11:00:00Z"));
    EXPECT_EQ(picker.workDate(), picked.back());
    // The drop-down's weeks start on the organisation's first weekday (2 is Monday).
    EXPECT_EQ(picker.calendarWidget()->firstDayOfWeek(), Qt::Monday);
}

TEST(WorkDatePicker, ADayOfAnotherCalendarKeepsItsDate)
{
    WorkDatePicker picker(auckland);
    picker.setWorkDate(at("2024-03-04T11:00:00Z"));
    picker.setCalendar(OrganizationCalendar(QTimeZone("America/New_York"), 1));
    EXPECT_EQ(picker.date(), QDate(2024, 3, 5));
    EXPECT_EQ(picker.workDate(), at("2024-03-05T05:00:00Z"));
    EXPECT_EQ(picker.calendarWidget()->firstDayOfWeek(), Qt::Sunday);
}

} // namespace
