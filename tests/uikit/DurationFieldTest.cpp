/*
 * Tests two helpers for duration text. DurationReading is a caption that says how typed text reads
 * and marks totals over 24 hours. TidiesDuration rewrites a QLineEdit's text in clock form when
 * the field loses focus or gets Return. Both accept decimal hours with a point or a comma, minute
 * and second suffixes, and clock form. Text that does not read, including zero, gets no caption
 * and is not rewritten.
 */
#include "DurationReading.h"
#include "FixedAppearance.h"
#include "TallyfernColors.h"
#include "TidiesDuration.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

TEST(DurationReading, SaysHowTheTextReadsAndMarksWhatIsOverADay)
{
    struct Case {
        const char* typed;
        const char* reading; // none: no caption
        bool overADay;
    };
    // Worked values: "1.5" is 1.5 hours, or 90 minutes, shown as "1h 30 mins". "90s" is a minute
    // and a half, shown as "1 min". "1:75" has a minute field past 59 and does not read.
    const Case cases[] = {
        { "", nullptr, false },
        { "1.5", "1h 30 mins", false },
        { "1,5", "1h 30 mins", false },
        { "90m", "1h 30 mins", false },
        { "90s", "1 min", false },
        { "45s", "Less than a minute", false },
        { "61m", "1h 1 min", false },
        // Exactly a day is not over a day.
        { "24", "24h", false },
        { "25", "25h \u00b7 over a day", true },
        { "abc", nullptr, false },
        { "0", nullptr, false },
        { "0:00", nullptr, false },
        { "1:75", nullptr, false },
    };
    // The light appearance fixes which secondary label colour the ordinary captions are compared
    // against.
    FixedAppearance light(Appearance::light);
    QWidget host;
    auto* reading = new DurationReading(&host);
    // The host is shown so that isVisible reflects only the caption's own shown or hidden state.
    host.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reading->setDurationText(QString::fromUtf8(c.typed));
        EXPECT_EQ(reading->isVisible(), c.reading != nullptr);
        if (!c.reading)
            continue;
        const QString expected = QString::fromUtf8(c.reading);
        EXPECT_EQ(reading->text(), expected);
        EXPECT_EQ(reading->accessibleName(), QStringLiteral("Reads as ") + expected);
        EXPECT_EQ(reading->isOverADay(), c.overADay);
        EXPECT_EQ(reading->font().bold(), c.overADay);
        // Over a day, the caption switches from the secondary label colour to a fixed colour and
        // to a bold font.
        EXPECT_EQ(reading->palette().color(QPalette::WindowText),
            c.overADay ? QColor(0x8A, 0x5A, 0x12) : tallyfernSecondaryLabel());
    }
}

TEST(DurationReading, HiddenItTakesNoRoomAndItsTextStaysPlain)
{
    QWidget host;
    auto* reading = new DurationReading(&host);
    // Markup does not read as a duration, so the caption hides, and its plain text format means
    // markup would never be rendered anyway.
    reading->setDurationText(QStringLiteral("<b>1</b>"));
    EXPECT_TRUE(reading->isHidden());
    EXPECT_EQ(reading->textFormat(), Qt::PlainText);
    // Only the horizontal bits are compared, so any vertical alignment is allowed.
    EXPECT_EQ(reading->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignTrailing);
}

// A field with the tidy behaviour, the preference for seconds as the test sets it.
class TidiesDurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback reads the fixture's flag at each rewrite, so a case can change showSeconds
        // after attaching.
        TidiesDuration::attach(&field, [this] { return showSeconds; });
    }

    void loseFocus()
    {
        // The focus event is sent straight to the field, so no window needs real keyboard focus.
        QFocusEvent event(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(&field, &event);
    }
    void gainFocus()
    {
        QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(&field, &event);
    }
    void pressReturn()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&field, &press);
    }

    QLineEdit field;
    bool showSeconds = false;
};

TEST_F(TidiesDurationTest, FocusLossAndReturnRewriteADurationInClockForm)
{
    struct Case {
        const char* typed;
        bool showSeconds;
        const char* tidied;
    };
    // A part-minute forces seconds: "90s" becomes "0:01:30" with showSeconds off. Whole hours gain
    // seconds only when asked, so "1.5" becomes "1:30:00".
    const Case cases[] = {
        { "1.5", false, "1:30" },
        { "1,5", false, "1:30" },
        { "1.5", true, "1:30:00" },
        { "90m", false, "1:30" },
        // A part-minute always keeps its seconds.
        { "90s", false, "0:01:30" },
        { "45s", false, "0:00:45" },
        { "61m", false, "1:01" },
        { "24", false, "24:00" },
        { "25", false, "25:00" },
        { "1:30", false, "1:30" },
        // What does not read stays as typed.
        { "", false, "" },
        { "abc", false, "abc" },
        { "0", false, "0" },
        { "0:00", false, "0:00" },
        { "1:75", false, "1:75" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        showSeconds = c.showSeconds;
        field.setText(QString::fromUtf8(c.typed));
        loseFocus();
        EXPECT_EQ(field.text(), QString::fromUtf8(c.tidied)) << "focus loss";
        // The typed text is restored first, so the Return check starts from the untidied input and
        // not from the focus-loss result.
        field.setText(QString::fromUtf8(c.typed));
        pressReturn();
        EXPECT_EQ(field.text(), QString::fromUtf8(c.tidied)) << "Return";
    }
}

TEST_F(TidiesDurationTest, GainingTheFocusChangesNothingAndTheHostSeesTheRewrite)
{
    field.setText(QStringLiteral("1.5"));
    gainFocus();
    EXPECT_EQ(field.text(), QStringLiteral("1.5"));

    QStringList seen;
    QObject::connect(&field, &QLineEdit::textChanged, [&](const QString& text) { seen.append(text); });
    loseFocus();
    // The rewrite reaches textChanged listeners exactly once, carrying the tidied text.
    EXPECT_EQ(seen, QStringList { QStringLiteral("1:30") });
    // Already tidy: nothing is written again.
    pressReturn();
    // A second tidy of text already in clock form must not produce another change notice.
    EXPECT_EQ(seen, QStringList { QStringLiteral("1:30") });
}

// A field destroyed while it holds the keyboard focus loses it on the way out, when it is a line
// edit no more: its text goes with it, and no rewrite reaches a host that may be coming down too.
TEST(TidiesDuration, AFieldDestroyedWithTheFocusIsNotRewritten)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    TidiesDuration::attach(field, [] { return false; });
    window.show();
    // The window is made active so that setFocus actually gives the field the application's focus,
    // which the assertion then checks.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    field->setText(QStringLiteral("1.5"));
    int rewrites = 0;
    QObject::connect(field, &QLineEdit::textChanged, [&] { ++rewrites; });

    // Deleting the focused field makes it give up focus while it is being destroyed, with no
    // rewrite.
    delete field;
    EXPECT_EQ(rewrites, 0);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

} // namespace
