/*
 * Shows a prepared report in a main window for paging, zooming, finding text, printing, saving,
 * exporting and page set-up. PageView paints the current page of the window's PreparedReport with
 * a shadow and the found item highlighted; refresh is the one place that clamps the current page,
 * works out pixels per millimetre from the zoom mode and the viewport, lays out the view again and
 * updates the navigation controls. A window built from a Report prepares it again when the page
 * set-up changes, while prepared pages, given or opened from a file, are only resized. reportCells
 * and cellValue turn the text items into rows and typed cells for the xls export.
 */
#include "platform/report/previewwindow.h"

#include "platform/excel/xlswriter.h"
#include "platform/os/errors.h"
#include "platform/os/filedialogs.h"
#include "platform/os/guarded.h"
#include "platform/os/messages.h"
#include "platform/report/filenumbers.h"
#include "platform/report/log.h"
#include "platform/report/printers.h"
#include "platform/widgets/toolbar.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>

#include <cmath>

namespace report {

// A fixed-size widget holding one page plus a margin; the scroll area around it scrolls when it is
// larger than the viewport.
class PageView : public QWidget {
public:
    PageView(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("pageView")); }
    // Points at the window's prepared_, which must live at least as long as the view.
    const PreparedReport* prepared = nullptr;
    // Index into prepared->pages; refresh keeps it in range before each relayout.
    int page = 0;
    int highlight = -1;
    double pxPerMm = 3;
    static constexpr int kMargin = 12;

    QSize pageSizePx() const
    {
        if (!prepared || prepared->isEmpty()) return {0, 0};
        const auto& pg = prepared->pages[page];
        // Rounded up so the whole page fits; at 3 px/mm an A4 page is 630 × 891 pixels.
        return {int(std::ceil(pg.width * pxPerMm)), int(std::ceil(pg.height * pxPerMm))};
    }
    void relayout()
    {
        const QSize s = pageSizePx();
        setFixedSize(s.width() + 2 * kMargin, s.height() + 2 * kMargin);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        if (!prepared || prepared->isEmpty()) return;
        const QSize s = pageSizePx();
        // Centred across the widget's width, kMargin below its top.
        const int x = (width() - s.width()) / 2;
        // Shadow drawn first, 3 pixels down and right, then the white page over it.
        p.fillRect(QRect(x + 3, kMargin + 3, s.width(), s.height()), QColor(70, 70, 70));
        p.fillRect(QRect(x, kMargin, s.width(), s.height()), Qt::white);
        // paintPage draws from the origin, so the origin is moved to the page's corner.
        p.translate(x, kMargin);
        prepared->paintPage(page, &p, pxPerMm, highlight);
    }
};

namespace {

// Paper sizes offered by the page set-up, portrait, in millimetres.
struct Paper {
    const char* name;
    double w, h;
};
// Matched against the page set-up within 0.1 mm; widths and heights are for the upright page.
const Paper kPapers[] = {
    {"A4", 210, 297}, {"A5", 148, 210}, {"A3", 297, 420}, {"B5", 176, 250}, {"Letter", 215.9, 279.4},
    {"241×279 (连续纸)", 241, 279.4}, {"241×140 (二等分)", 241, 139.7},
};

class PageSetupDialog : public QDialog {
public:
    PageSetupDialog(const PageSetup& page, QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("页面设置"));
        setObjectName(QStringLiteral("PageSetupDialog"));
        auto* form = new QFormLayout(this);
        paper = new QComboBox(this);
        paper->setObjectName(QStringLiteral("cbPaper"));
        for (const auto& p : kPapers) paper->addItem(QString::fromUtf8(p.name));
        paper->addItem(QStringLiteral("自定义"));
        // The spin box clamps a value outside kMinPageSize..kMaxPageSize into that range.
        width = spin(page.width, kMinPageSize, kMaxPageSize);
        height = spin(page.height, kMinPageSize, kMaxPageSize);
        portrait = new QRadioButton(QStringLiteral("纵向"), this);
        landscape = new QRadioButton(QStringLiteral("横向"), this);
        (page.landscape ? landscape : portrait)->setChecked(true);
        left = spin(page.left, 0, 100);
        top = spin(page.top, 0, 100);
        right = spin(page.right, 0, 100);
        bottom = spin(page.bottom, 0, 100);
        // Starts at the last entry, the custom size, and changes only when a listed paper matches;
        // the last match wins.
        int index = paper->count() - 1;
        for (int i = 0; i < int(std::size(kPapers)); ++i)
            if (qAbs(kPapers[i].w - page.width) < 0.1 && qAbs(kPapers[i].h - page.height) < 0.1) index = i;
        paper->setCurrentIndex(index);
        // Choosing a listed paper fills in its size; the custom entry leaves the numbers as they
        // are.
        connect(paper, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (i >= 0 && i < int(std::size(kPapers))) {
                width->setValue(kPapers[i].w);
                height->setValue(kPapers[i].h);
            }
        });
        auto* orient = new QWidget(this);
        auto* ol = new QHBoxLayout(orient);
        ol->setContentsMargins(0, 0, 0, 0);
        ol->addWidget(portrait);
        ol->addWidget(landscape);
        form->addRow(QStringLiteral("纸张："), paper);
        form->addRow(QStringLiteral("宽度(毫米)："), width);
        form->addRow(QStringLiteral("高度(毫米)："), height);
        form->addRow(QStringLiteral("方向："), orient);
        form->addRow(QStringLiteral("左边距："), left);
        form->addRow(QStringLiteral("上边距："), top);
        form->addRow(QStringLiteral("右边距："), right);
        form->addRow(QStringLiteral("下边距："), bottom);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        form->addRow(buttons);
    }
    PageSetup result() const
    {
        PageSetup p;
        p.width = width->value();
        p.height = height->value();
        // Width and height are returned as entered; the orientation is carried only by the
        // landscape flag.
        p.landscape = landscape->isChecked();
        p.left = left->value();
        p.top = top->value();
        p.right = right->value();
        p.bottom = bottom->value();
        return p;
    }

private:
    QDoubleSpinBox* spin(double v, double lo, double hi)
    {
        auto* s = new QDoubleSpinBox(this);
        s->setRange(lo, hi);
        // One decimal place, enough for sizes such as 215.9.
        s->setDecimals(1);
        s->setValue(v);
        return s;
    }
    QComboBox* paper;
    QDoubleSpinBox *width, *height, *left, *top, *right, *bottom;
    QRadioButton *portrait, *landscape;
};

// Digits from the first to the last that is not zero ("12,345,678,901.00": 11, "0.050": 1).
int significantDigits(QStringView number)
{
    // Positions of the first and last digits 1–9; the digits between them are then counted,
    // skipping commas and the point. Example: "0.050" has both at index 3, giving 1.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < number.size(); ++i)
        if (number[i] >= u'1' && number[i] <= u'9') {
            if (first < 0) first = i;
            last = i;
        }
    // A number of zeros only has no significant digits.
    if (first < 0) return 0;
    int n = 0;
    for (qsizetype i = first; i <= last; ++i)
        if (number[i].isDigit()) ++n;
    return n;
}

// A number as the report prints it ("1,234.50") that the sheet holds exactly (up to 15
// significant digits, as Excel keeps them) becomes a number cell; longer numbers, codes with
// leading zeros and other texts stay texts.
QVariant cellValue(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return {};
    // Optional minus, digits with commas, optional fraction; no exponent, plus sign or leading
    // point, so "1e5" and ".5" stay texts.
    static const QRegularExpression numRe(QStringLiteral("^-?[0-9][0-9,]*(\\.[0-9]+)?$"));
    // A leading zero is allowed only before the point: "007" stays a text, "0.5" becomes a number.
    if (numRe.match(t).hasMatch() && !(t.size() > 1 && t.startsWith(u'0') && t[1] != u'.') && significantDigits(t) <= 15) {
        bool ok = false;
        // t is a copy, so removing the commas leaves the caller's text alone.
        const double d = t.remove(u',').toDouble(&ok);
        if (ok) return d;
    }
    // Texts are returned as given, spaces included.
    return text;
}

}  // namespace

// Lays the text items out as rows of cells: a column per distinct left edge across the whole
// report, a row per top on each page.
QList<QStringList> reportCells(const PreparedReport& prepared)
{
    // Column positions: left edges of texts across the whole report, to the nearest millimetre.
    QMap<int, int> columns;
    for (const auto& pg : prepared.pages)
        for (const auto& it : pg.items)
            if (it.type == ItemType::Text && !it.text.isEmpty()) columns.insert(qRound(it.rect.left()), 0);
    int c = 0;
    // QMap keeps keys in order, so columns are numbered left to right; lefts of 10, 35 and 80 mm
    // become columns 0, 1 and 2.
    for (auto it = columns.begin(); it != columns.end(); ++it) it.value() = c++;

    QList<QStringList> rows;
    for (int p = 0; p < prepared.pageCount(); ++p) {
        QMap<int, QStringList> pageRows;  // top in 1/10 mm -> cells
        for (const auto& it : prepared.pages[p].items) {
            if (it.type != ItemType::Text || it.text.isEmpty()) continue;
            // Tops in tenths of a millimetre, so a half millimetre is 5.
            const int top = qRound(it.rect.top() * 10);
            // Texts whose tops are within half a millimetre share a row.
            int key = top;
            // Joins the first row met within 5 tenths, or the last such one when several qualify;
            // a row keeps the top of the first text that opened it.
            for (auto r = pageRows.keyBegin(); r != pageRows.keyEnd(); ++r)
                if (qAbs(*r - top) <= 5) key = *r;
            QStringList& row = pageRows[key];
            // Every text's rounded left was inserted above, so the column is always found.
            const int col = columns.value(qRound(it.rect.left()));
            while (row.size() <= col) row << QString();
            // Texts falling in the same row and column are joined by a space, in item order.
            row[col] = row[col].isEmpty() ? it.text : row[col] + u' ' + it.text;
        }
        // Rows come in order of their tops, page after page, with no empty row between pages.
        for (auto it = pageRows.begin(); it != pageRows.end(); ++it) {
            QStringList r = it.value();
            // Word-wrapped texts become one line per cell.
            for (QString& s : r) s.replace(u'\n', u' ');
            rows << r;
        }
    }
    return rows;
}

// The window keeps its own copy of the report, so the page set-up can prepare it again.
PreviewWindow::PreviewWindow(const Report& report, QWidget* parent)
    : QMainWindow(parent), report_(report), fromTemplate_(true)
{
    // Prepared before buildLayout, whose final refresh reads prepared_.
    prepared_ = report_.prepare();
    buildLayout();
}

PreviewWindow::PreviewWindow(const PreparedReport& prepared, QWidget* parent) : QMainWindow(parent), prepared_(prepared)
{
    buildLayout();
}

void PreviewWindow::buildLayout()
{
    setObjectName(QStringLiteral("PreviewWindow"));
    // The window is deleted when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("打印预览"));
    resize(980, 760);

    auto* bar = new widgets::ToolBar(this);
    bar->setWindowTitle(QStringLiteral("预览"));
    addToolBar(bar);
    bar->setObjectName(QStringLiteral("previewToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a toolbar action that runs the given member function through os::guarded when
    // triggered.
    auto act = [&](const char* name, const QString& text, auto slot, const QKeySequence& key = {}) {
        auto* a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, slot] { os::guarded([&] { (this->*slot)(); }); });
        return a;
    };
    act("acPrint", QStringLiteral("打印"), &PreviewWindow::printClicked, QKeySequence(Qt::CTRL | Qt::Key_P));
    act("acOpen", QStringLiteral("打开"), &PreviewWindow::openClicked, QKeySequence(Qt::CTRL | Qt::Key_O));
    act("acSave", QStringLiteral("保存"), &PreviewWindow::saveClicked, QKeySequence(Qt::CTRL | Qt::Key_S));
    act("acExcel", QStringLiteral("导出Excel"), &PreviewWindow::excelClicked);
    act("acPageSetup", QStringLiteral("页面设置"), &PreviewWindow::pageSetupClicked);
    bar->addSeparator();

    zoomBox_ = new QComboBox(bar);
    zoomBox_->setObjectName(QStringLiteral("cbZoom"));
    zoomBox_->addItems({QStringLiteral("页宽"), QStringLiteral("整页"), QStringLiteral("50%"), QStringLiteral("75%"),
                        QStringLiteral("100%"), QStringLiteral("125%"), QStringLiteral("150%"), QStringLiteral("200%")});
    bar->addWidget(new QLabel(QStringLiteral(" 缩放："), bar));
    bar->addWidget(zoomBox_);
    // The first two entries are the fitting modes; the rest are percentages, "125%" giving 125
    // once the sign is chopped.
    connect(zoomBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i == 0) setZoomMode(ZoomMode::PageWidth);
        else if (i == 1) setZoomMode(ZoomMode::WholePage);
        else setZoomPercent(zoomBox_->itemText(i).chopped(1).toInt());
    });
    bar->addSeparator();

    // Added through act for their names and shortcuts, then disconnected so each runs its own page
    // step instead.
    acFirst_ = act("acFirst", QStringLiteral("首页"), &PreviewWindow::updateNavigation, QKeySequence(Qt::CTRL | Qt::Key_Home));
    acPrior_ = act("acPrior", QStringLiteral("上页"), &PreviewWindow::updateNavigation, QKeySequence(Qt::Key_PageUp));
    acNext_ = act("acNext", QStringLiteral("下页"), &PreviewWindow::updateNavigation, QKeySequence(Qt::Key_PageDown));
    acLast_ = act("acLast", QStringLiteral("末页"), &PreviewWindow::updateNavigation, QKeySequence(Qt::CTRL | Qt::Key_End));
    disconnect(acFirst_, nullptr, this, nullptr);
    disconnect(acPrior_, nullptr, this, nullptr);
    disconnect(acNext_, nullptr, this, nullptr);
    disconnect(acLast_, nullptr, this, nullptr);
    connect(acFirst_, &QAction::triggered, this, [this] { setCurrentPage(0); });
    connect(acPrior_, &QAction::triggered, this, [this] { setCurrentPage(page_ - 1); });
    connect(acNext_, &QAction::triggered, this, [this] { setCurrentPage(page_ + 1); });
    connect(acLast_, &QAction::triggered, this, [this] { setCurrentPage(prepared_.pageCount() - 1); });
    pageBox_ = new QSpinBox(bar);
    pageBox_->setObjectName(QStringLiteral("sePage"));
    bar->addWidget(pageBox_);
    pageLabel_ = new QLabel(bar);
    pageLabel_->setObjectName(QStringLiteral("lbPages"));
    bar->addWidget(pageLabel_);
    // The spin box counts from 1; the check skips the value set by updateNavigation itself.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != page_) setCurrentPage(v - 1);
    });
    bar->addSeparator();

    findEdit_ = new QLineEdit(bar);
    findEdit_->setObjectName(QStringLiteral("edFind"));
    findEdit_->setPlaceholderText(QStringLiteral("查找内容"));
    findEdit_->setMaximumWidth(160);
    bar->addWidget(findEdit_);
    auto* acFind = act("acFind", QStringLiteral("查找"), &PreviewWindow::findClicked, QKeySequence(Qt::CTRL | Qt::Key_F));
    // Enter in the find field does the same as the find action.
    connect(findEdit_, &QLineEdit::returnPressed, acFind, &QAction::trigger);
    bar->addSeparator();
    auto* acClose = bar->addAction(QStringLiteral("关闭"));
    acClose->setObjectName(QStringLiteral("acClose"));
    connect(acClose, &QAction::triggered, this, &QWidget::close);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("scrollArea"));
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new PageView(scroll_);
    view_->prepared = &prepared_;
    scroll_->setWidget(view_);
    setCentralWidget(scroll_);
    // Viewport resizes are seen in eventFilter.
    scroll_->viewport()->installEventFilter(this);
    refresh();
}

double PreviewWindow::zoom() const
{
    // Logical pixels per mm at 100%, so a zoom of 1 shows the page at its real size.
    const double dpmm = logicalDpiX() / 25.4;
    return view_->pxPerMm / dpmm;
}

void PreviewWindow::setZoomPercent(int percent)
{
    zoomMode_ = ZoomMode::Percent;
    // Percentages outside 10–800 are clamped.
    percent_ = qBound(10, percent, 800);
    refresh();
}

void PreviewWindow::setZoomMode(ZoomMode mode)
{
    zoomMode_ = mode;
    refresh();
}

void PreviewWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    // Only the fitting modes depend on the window's size.
    if (zoomMode_ != ZoomMode::Percent) refresh();
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* e)
{
    // The fitting zooms follow the viewport, which gets its size only once the window is laid
    // out (and again when a scroll bar comes or goes).
    if (scroll_ && watched == scroll_->viewport() && e->type() == QEvent::Resize && zoomMode_ != ZoomMode::Percent
        && !fitting_)
        refresh();
    return QMainWindow::eventFilter(watched, e);
}

void PreviewWindow::refresh()
{
    if (prepared_.isEmpty()) page_ = 0;
    else page_ = qBound(0, page_, prepared_.pageCount() - 1);
    view_->page = page_;
    // The found item is highlighted only while its page is shown.
    view_->highlight = hit_.page == page_ ? hit_.item : -1;
    const double dpmm = logicalDpiX() / 25.4;
    // The percentage zoom, kept unless a fitting mode replaces it below.
    double px = dpmm * percent_ / 100.0;
    if (!prepared_.isEmpty() && zoomMode_ != ZoomMode::Percent) {
        const auto& pg = prepared_.pages[page_];
        QSize vp = scroll_->viewport()->size();
        // Room left after the margins on both sides and 4 spare pixels; a viewport 700 pixels high
        // fits an A4 page at (700 − 24 − 4) / 297 ≈ 2.26 px/mm.
        const double byHeight = (vp.height() - 2 * PageView::kMargin - 4) / pg.height;
        double byWidth = (vp.width() - 2 * PageView::kMargin - 4) / pg.width;
        // A page fitted to the width is mostly taller than the window: leave room for the
        // vertical scroll bar it brings.
        if (zoomMode_ == ZoomMode::PageWidth && !scroll_->verticalScrollBar()->isVisible()
            && byWidth * pg.height + 2 * PageView::kMargin > vp.height())
            byWidth = (vp.width() - scroll_->verticalScrollBar()->sizeHint().width() - 2 * PageView::kMargin - 4) / pg.width;
        // The whole page takes the smaller scale, so width and height both fit.
        px = zoomMode_ == ZoomMode::PageWidth ? byWidth : qMin(byWidth, byHeight);
        // At least 0.5 px/mm, however small the viewport.
        px = qMax(px, 0.5);
    }
    view_->pxPerMm = px;
    {
        // The viewport resizes when a scroll bar comes or goes: no second fit from inside.
        QScopedValueRollback<bool> guard(fitting_, true);
        view_->relayout();
    }
    updateNavigation();
}

void PreviewWindow::updateNavigation()
{
    const int n = prepared_.pageCount();
    // Blocked so that setting the value below does not come back through valueChanged.
    QSignalBlocker block(pageBox_);
    // With no pages the range is 0–1 and the value 1; otherwise 1 to n.
    pageBox_->setRange(n > 0 ? 1 : 0, qMax(n, 1));
    pageBox_->setValue(page_ + 1);
    pageLabel_->setText(QStringLiteral(" 共 %1 页 ").arg(n));
    acFirst_->setEnabled(page_ > 0);
    acPrior_->setEnabled(page_ > 0);
    // With no pages n − 1 is −1, so next and last stay disabled.
    acNext_->setEnabled(page_ < n - 1);
    acLast_->setEnabled(page_ < n - 1);
}

void PreviewWindow::setCurrentPage(int page)
{
    if (prepared_.isEmpty()) return;
    // Prior on the first page and next on the last stay where they are.
    page_ = qBound(0, page, prepared_.pageCount() - 1);
    refresh();
    // Each page change shows the page from its top.
    scroll_->verticalScrollBar()->setValue(0);
}

bool PreviewWindow::findText(const QString& text)
{
    // A new text searches from the start; the same text again goes on after the last hit.
    if (text != lastFind_) hit_ = {};
    lastFind_ = text;
    FindHit h = prepared_.find(text, hit_);
    // When nothing follows the last hit, the search starts again from the beginning once.
    if (!h.isValid() && hit_.isValid()) h = prepared_.find(text);  // wrap around
    hit_ = h;
    if (h.isValid()) {
        page_ = h.page;
        refresh();
        const QRectF r = prepared_.pages[h.page].items[h.item].rect;
        // The centre of the hit in view pixels, the top margin added, is scrolled into view.
        scroll_->ensureVisible(int(r.center().x() * view_->pxPerMm), int(r.center().y() * view_->pxPerMm) + PageView::kMargin);
        return true;
    }
    // Without a hit hit_ is now invalid, so this refresh removes the highlight.
    refresh();
    return false;
}

void PreviewWindow::findClicked()
{
    const QString text = findEdit_->text().trimmed();
    // An empty field only gets the focus.
    if (text.isEmpty()) {
        findEdit_->setFocus();
        return;
    }
    if (!findText(text)) os::showMessage(QStringLiteral("没有找到“%1”。").arg(text));
}

bool PreviewWindow::savePrepared(const QString& path)
{
    QString error;
    if (!prepared_.save(path, &error)) {
        os::showMessage(QStringLiteral("无法保存报表文件 %1：%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    return true;
}

bool PreviewWindow::openPrepared(const QString& path)
{
    PreparedReport r;
    QString error;
    if (!r.load(path, &error)) {
        os::showMessage(QStringLiteral("无法打开报表文件 %1：%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    // The pages are replaced only after a successful load, so a failed open keeps the shown
    // report; from now on page set-up resizes these pages instead of preparing the template again.
    prepared_ = r;
    fromTemplate_ = false;
    hit_ = {};
    page_ = 0;
    refresh();
    return true;
}

bool PreviewWindow::saveAsExcel(const QString& chosen)
{
    QString path = chosen;
    if (!path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) path += QLatin1String(".xls");
    const QList<QStringList> rows = reportCells(prepared_);
    int columns = 0;
    for (const auto& r : rows) columns = qMax(columns, int(r.size()));
    // At least one column and at most excel::kMaxColumns.
    columns = qBound(1, columns, excel::kMaxColumns);
    QList<excel::Column> cols;
    for (int c = 0; c < columns; ++c) cols << excel::Column{QString(), 14, QString()};
    try {
        // Called for each cell; a row shorter than the sheet gives empty cells.
        excel::writeXls(path, cols, int(rows.size()), [&](int r, int c) -> QVariant {
            return c < rows[r].size() ? cellValue(rows[r][c]) : QVariant();
        });
    } catch (const std::exception& e) {
        os::showMessage(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void PreviewWindow::applyPageSetup(const PageSetup& page)
{
    // A template is laid out again on the new paper; prepared pages only change size, their items
    // staying where they are.
    if (fromTemplate_) {
        report_.layout().page = page;
        prepared_ = report_.prepare();
    } else {
        for (auto& pg : prepared_.pages) {
            pg.width = page.pageWidth();
            pg.height = page.pageHeight();
        }
    }
    // Item indices of the old hit may not exist after the change.
    hit_ = {};
    refresh();
}

void PreviewWindow::openClicked()
{
    const QString path = os::getOpenFileName(this, QStringLiteral("报表文件|*.rmp|所有文件|*"), QStringLiteral("打开报表"));
    if (!path.isEmpty()) openPrepared(path);
}

void PreviewWindow::saveClicked()
{
    QString chosen;
    QString path = os::getSaveFileName(this, QStringLiteral("报表文件|*.rmp|PDF文件|*.pdf"), QStringLiteral("保存报表"),
                                       QString(), &chosen);
    if (path.isEmpty()) return;
    // Without a suffix, the chosen filter decides: the PDF filter gives ".pdf", anything else
    // ".rmp".
    if (QFileInfo(path).suffix().isEmpty())
        path += chosen.compare(QLatin1String("*.pdf"), Qt::CaseInsensitive) == 0 ? QLatin1String(".pdf") : QLatin1String(".rmp");
    // Any suffix but pdf is saved as a report file.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        savePdf(path);
    else
        savePrepared(path);
}

bool PreviewWindow::savePdf(const QString& path)
{
    QString error;
    if (!prepared_.writePdf(path, &error)) {
        qCWarning(lcReport).noquote() << "PDF not written:" << path << error;
        os::showMessage(QStringLiteral("无法保存PDF文件 %1：%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    return true;
}

void PreviewWindow::excelClicked()
{
    QString path = os::getSaveFileName(this, QStringLiteral("Excel文件|*.xls"), QStringLiteral("导出到Excel"));
    if (path.trimmed().isEmpty() || !saveAsExcel(path)) return;
    // Where the file went (saveAsExcel adds the extension the same way).
    if (!path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive)) path += QLatin1String(".xls");
    os::showMessage(QStringLiteral("已导出到文件 %1").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
}

void PreviewWindow::printClicked()
{
    // A redirect writes the pages to a PDF at that path instead of printing, with no dialog and no
    // message on failure.
    if (!Report::printRedirect().isEmpty()) {
        prepared_.writePdf(Report::printRedirect());
        return;
    }
    const QPrinterInfo info = printerOrMessage();
    if (info.isNull()) return;
    QPrinter printer(info, QPrinter::HighResolution);
    // Full page, so page coordinates start at the paper's edge.
    printer.setFullPage(true);
    // All pages by default, 1-based.
    printer.setFromTo(1, prepared_.pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, prepared_.pageCount());
    if (dialog.exec() != QDialog::Accepted) return;
    // Page and current-page ranges are used 1-based; any other choice prints every page.
    int first = 1, last = prepared_.pageCount();
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = page_ + 1;
    }
    if (!prepared_.render(&printer, first, last)) os::showMessage(QStringLiteral("打印失败：无法使用打印机 %1。").arg(printer.printerName()));
}

void PreviewWindow::pageSetupClicked()
{
    // Margins always come from the template's set-up; for prepared pages the size and orientation
    // come from the first page.
    PageSetup current = report_.layout().page;
    if (!fromTemplate_ && !prepared_.isEmpty()) {
        const auto& pg = prepared_.pages.first();
        // A page wider than tall is landscape; width and height are swapped to the upright values
        // the dialog shows.
        current.landscape = pg.width > pg.height;
        current.width = current.landscape ? pg.height : pg.width;
        current.height = current.landscape ? pg.width : pg.height;
    }
    PageSetupDialog dialog(current, this);
    if (dialog.exec() == QDialog::Accepted) applyPageSetup(dialog.result());
}

}  // namespace report
