#pragma once
#include "platform/report/prepareditems.h"
#include "platform/report/template.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace report {

struct PreparedPage {
    double width = 210, height = 297;  // millimetres, as the page lies
    PreparedItems items;
    bool operator==(const PreparedPage&) const = default;
};

// Where a text was found.
struct FindHit {
    int page = -1;
    int item = -1;
    bool isValid() const { return page >= 0; }
};

// The laid-out pages of a report: saved and opened again, painted, printed, written to PDF.
class PreparedReport {
public:
    QList<PreparedPage> pages;

    int pageCount() const { return int(pages.size()); }
    bool isEmpty() const { return pages.isEmpty(); }
    // Texts of a page in reading order (top to bottom, left to right).
    QStringList pageTexts(int page) const;

    QByteArray toXml() const;
    bool fromXml(const QByteArray& xml, QString* error = nullptr);
    bool save(const QString& path, QString* error = nullptr) const;
    bool load(const QString& path, QString* error = nullptr);

    // Paints one page; the painter's unit is taken as `pixelsPerMm` device pixels per mm.
    void paintPage(int page, QPainter* painter, double pixelsPerMm, int highlightItem = -1) const;
    // Every page (or pages first..last, 1-based) on a printer or PDF device; false when the
    // device could not be painted on.
    bool render(QPagedPaintDevice* device, int first = 0, int last = 0) const;
    bool writePdf(const QString& path, QString* error = nullptr) const;

    // The next item after `from` whose text contains `text` (without regard to case).
    FindHit find(const QString& text, FindHit from = {}) const;

    bool operator==(const PreparedReport&) const = default;
};

// Painting units: 1/100 mm.
constexpr double kUnitsPerMm = 100.0;
// Room in mm between a text and the left and right edges of its box.
constexpr double kTextPadding = 0.6;
// The font a text item is painted with (its pixel size in painting units).
QFont paintFont(const Font& font);
// Paints one item; the painter's unit is 1/100 mm (scale it by pixelsPerMm / kUnitsPerMm).
void paintItem(QPainter* painter, const PreparedItem& item, bool highlight = false);
// Height in mm the text needs in a box of the given width (word wrapped when wrap is set).
double textHeight(const QString& text, const Font& font, double width, bool wrap);
// Width in mm the text takes on one line as it is painted, padding not included.
double textWidth(const QString& text, const Font& font);
// Whether the text lies on one line inside a box of the given width in mm (padding included),
// as it is painted: wider texts are clipped by the box.
bool fitsOnOneLine(const QString& text, const Font& font, double width);

}  // namespace report
