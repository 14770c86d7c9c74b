#pragma once

#include <QFont>

namespace tallyfern {

// The fonts of the popover and the panels: the application's font at fixed pixel sizes. The
// duration fonts have digits of equal advance, so a ticking time never changes its width; where
// the application's font lacks them, they come from a family that has them. Each font is made
// once, on first use, which must come after the application object exists.
struct TallyfernTypography {
    static const QFont& dateHeader();
    static const QFont& dayLabel();
    static const QFont& entryTitle();
    static const QFont& entryMetadata();
    static const QFont& entryNote();
    static const QFont& dayDuration();
    static const QFont& entryDuration();
    static const QFont& footerDuration();
    // The typed duration of the entry composer and of the entry editor, semibold.
    static const QFont& composerDuration();
    static const QFont& editorDuration();
    // The small forms' texts: fields and choices (13 px), an option's name in a list (12 px,
    // medium), and captions under or beside them (11 px; medium for a caption that names a field).
    static const QFont& formBody();
    static const QFont& optionTitle();
    static const QFont& caption();
    static const QFont& fieldCaption();
    // The prompt cards over the popover: a title (15 px, semibold); under it, and in help panels,
    // explanations set apart from the view they belong to (12 px).
    static const QFont& promptTitle();
    static const QFont& callout();

    // Whether the digits 0 to 9 of `font` all have the same advance.
    static bool hasEqualDigitAdvances(const QFont& font);
};

} // namespace tallyfern
