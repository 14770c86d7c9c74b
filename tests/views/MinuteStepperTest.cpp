#include "MinuteStepper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tallyfern;

namespace {

// A stepper over 1…120 minutes showing a value it was given, also one another client stored
// outside that range: the arrow keys and the step buttons' enabled states.
TEST(MinuteStepper, AStepFromOutsideTheRangeOnlyMovesTowardIt)
{
    struct Case {
        qint64 shown;
        Qt::Key key;
        std::optional<qint64> asked; // none: no step is asked for
    };
    const std::vector<Case> cases = {
        { 150, Qt::Key_Up, std::nullopt },
        { 150, Qt::Key_Down, 120 },
        { 0, Qt::Key_Down, std::nullopt },
        { 0, Qt::Key_Up, 1 },
        { 120, Qt::Key_Up, std::nullopt },
        { 1, Qt::Key_Down, std::nullopt },
        { 60, Qt::Key_Up, 61 },
        { 60, Qt::Key_Down, 59 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << (c.key == Qt::Key_Up ? " up" : " down"));
        MinuteStepper stepper(1, 120);
        std::vector<qint64> asked;
        QObject::connect(&stepper, &MinuteStepper::stepped, [&](qint64 minutes) { asked.push_back(minutes); });
        stepper.showMinutes(c.shown);

        const QAbstractSpinBox::StepEnabledFlag flag
            = c.key == Qt::Key_Up ? QAbstractSpinBox::StepUpEnabled : QAbstractSpinBox::StepDownEnabled;
        EXPECT_EQ(stepper.stepEnabled().testFlag(flag), c.asked.has_value());
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(&stepper, &press);
        EXPECT_EQ(asked, c.asked ? std::vector<qint64> { *c.asked } : std::vector<qint64> {});
        // The field shows the stored value until its owner stores another.
        EXPECT_EQ(stepper.findChild<QLineEdit*>()->text(), QString::number(c.shown));
    }
}

} // namespace
