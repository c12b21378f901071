#pragma once
#include <QXmlStreamReader>

// Numbers read from report files (templates and prepared reports), which may have been edited by
// hand: a value out of its range or no number at all is refused before it reaches a layout.
namespace report {

// Paper width and height in mm, as the page set-up keeps them.
constexpr double kMinPageSize = 10;
constexpr double kMaxPageSize = 2000;
// Largest position or size in mm (margins, bands, items, line widths) a file may give.
constexpr double kMaxLength = 10000;
// Font sizes in points.
constexpr double kMinFontSize = 1;
constexpr double kMaxFontSize = 1000;

// The attribute `name` of the reader's current element as a number: `def` when the element has
// no such attribute. A value that is no finite number within [low, high] raises an error on the
// reader (naming the element, the attribute and the value) and gives `def`.
double readNumber(QXmlStreamReader& reader, const char* name, double def, double low, double high);

}  // namespace report
