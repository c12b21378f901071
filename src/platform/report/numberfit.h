#pragma once
#include "platform/report/template.h"

#include <QString>

// A number printed in a text item is shown whole, never clipped by its box to other digits:
// one wider than its box is printed at a smaller font. The font is chosen when the report is
// prepared and kept with the prepared item, so preview, PDF and printer print the same.
namespace report {

// Smallest size in points a number is shrunk to.
constexpr double kSmallestNumberSize = 4;

// Whether the text, without blanks at either end, is a number as values and formats print
// them: a sign, digits (grouped in threes by commas or not), decimals, an exponent
// ("-13,749,513,043.77", "7", "0.00", "1e+20").
bool isNumberText(const QString& text);

// Fits a number into a box of the given width in mm (padding included). A text that is no
// number, or fits on one line at its font, keeps its font. A wider number takes the largest size,
// in steps of 0.1 pt and not below kSmallestNumberSize, at which it fits. A number that does not
// fit even at that size keeps its font and false is returned: it is painted as '#' marks
// (printedText), while the prepared item keeps the number for finding, export and saving.
bool fitNumber(const QString& text, Font* font, double width);

// What a text item paints in a box of the given width in mm: a number that does not fit on one
// line at the font it is printed with gives '#' marks filling the box at that font (never a part
// of its digits); any other text is painted as it is.
QString printedText(const QString& text, const Font& font, double width);

}  // namespace report
