#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The layout of a report: page, bands and their items. Stored as XML in ".rmf" files.
// Lengths are millimetres (kept to 0.1 mm in the file).
namespace report {

enum class BandType {
    Title,         // once, at the top of the first page
    PageHeader,    // top of every page
    ColumnHeader,  // under the page header on every page
    Header,        // before the rows of a data band (band = that band), repeated on new pages
    MasterData,    // one per row of its dataset (range "all") or its current row ("current")
    DetailData,    // one per row of its dataset, under each row of its master band
    GroupHeader,   // before each group of rows of a data band (condition = expression)
    GroupFooter,   // after each group
    Footer,        // after the rows of a data band
    Summary,       // once, at the end of the report
    PageFooter,    // bottom of every page
};

enum class ItemType { Text, Line, Frame, Picture };

enum Border { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8, BorderAll = 15 };

// Horizontal and vertical alignment of a text item.
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct Font {
    QString family = QStringLiteral("Noto Sans CJK SC");
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Font&) const = default;
};

struct Item {
    ItemType type = ItemType::Text;
    QString name;
    double x = 0, y = 0;        // within the band
    double width = 30, height = 5;
    // Text: literal text with [expressions]; Picture: a file path or "[dataset.field]".
    QString text;
    Font font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Center;
    bool wordWrap = false;
    bool stretch = false;       // the item (and its band) grows to fit the text
    int borders = 0;            // Border flags (Frame items: always all four)
    double lineWidth = 0.2;     // of borders, lines and frames
    bool keepAspect = true;     // pictures
    bool operator==(const Item&) const = default;
};

struct Band {
    BandType type = BandType::MasterData;
    QString name;
    double height = 8;
    QString dataSet;     // data bands: the dataset whose rows they print
    QString master;      // detail data: the master band it prints under
    QString band;        // header, footer, group header/footer: the data band they belong to
    QString condition;   // group header: the expression that defines a group
    bool currentOnly = false;  // master data: print only the dataset's current row
    bool repeat = true;  // header: print again at the top of each new page
    bool onFirstPage = true;   // page header/footer
    QList<Item> items;
    bool operator==(const Band&) const = default;
};

struct PageSetup {
    double width = 210, height = 297;  // paper, portrait
    bool landscape = false;
    double left = 10, top = 10, right = 10, bottom = 10;
    double pageWidth() const { return landscape ? height : width; }
    double pageHeight() const { return landscape ? width : height; }
    bool operator==(const PageSetup&) const = default;
};

// Names of the form prefix + number, none of them used (names compared without regard to case):
// each is the lowest free number of its prefix. Takes time in proportion to the names used.
class UniqueNames {
public:
    void use(const QString& name);
    // The name is not marked used: use() it when it is taken.
    QString next(const QString& prefix);

private:
    QSet<QString> used_;                // lower case
    QHash<QString, int> nextNumber_;    // lower-case prefix -> lowest number that may be free
};

class Template {
public:
    PageSetup page;
    QList<Band> bands;

    bool isEmpty() const { return bands.isEmpty(); }
    void clear() { *this = Template(); }

    Band* findBand(const QString& name);
    const Band* findBand(const QString& name) const;
    // A name of the form prefix + number not used by any band or item.
    QString uniqueName(const QString& prefix) const;
    // Datasets named by bands and by expressions of items.
    QStringList dataSetsUsed() const;

    // XML. fromXml returns false (and leaves the template unchanged) on a malformed document.
    QByteArray toXml() const;
    bool fromXml(const QByteArray& xml, QString* error = nullptr);
    // Loading a missing or unreadable file returns false and leaves the template unchanged.
    bool load(const QString& path, QString* error = nullptr);
    // Creates the folder when missing.
    bool save(const QString& path, QString* error = nullptr) const;

    bool operator==(const Template&) const = default;
};

QString bandTypeName(BandType type);
bool bandTypeFromName(const QString& name, BandType* type);
// Caption shown in the designer.
QString bandTypeCaption(BandType type);

}  // namespace report
