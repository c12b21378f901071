/*
 * Lays out a report template onto prepared pages by walking its data bands over the datasets the
 * finder returns. run opens the first page, processes each top-level data band, then prints the
 * summary and closes the last page. processDataBand steps through rows and sets, in the shared
 * evaluation context, each dataset's current row and row range that expressions read. It emits
 * headers, group bands, the band itself, its details and its footers, restoring the outer row
 * range afterwards. emitBand measures each band, breaks the page when the band would cross the
 * page footers, and appends positioned items.
 */
#include "platform/report/engine.h"

#include "platform/db/query.h"
#include "platform/report/log.h"
#include "platform/report/numberfit.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace report {
namespace {

bool isDataBand(const Band& b)
{
    return b.type == BandType::MasterData || b.type == BandType::DetailData;
}

}  // namespace

Engine::Engine(const Template& layout, Finder findDataSet, const QString& templateFolder)
    : t_(layout), find_(std::move(findDataSet)), folder_(templateFolder)
{
    // Page footers are gathered once because emitBand checks them for every band it places.
    ctx_.findDataSet = find_;
    pageFooters_ = bandsOf(BandType::PageFooter);
}

QString Engine::evaluated(const QString& text)
{
    // The cache is keyed by the string's address, so only texts that live in the template are
    // parsed once. A temporary string would be parsed again each time and would leave its address
    // behind as a key.
    auto it = expressions_.constFind(&text);
    if (it == expressions_.constEnd()) it = expressions_.insert(&text, TextExpression(text));
    return it->evaluate(ctx_);
}

QList<const Band*> Engine::bandsOf(BandType type, const QString& owner) const
{
    QList<const Band*> out;
    for (const auto& b : t_.bands) {
        if (b.type != type) continue;
        if (!owner.isNull()) {
            const QString& link = type == BandType::DetailData ? b.master : b.band;
            if (link.compare(owner, Qt::CaseInsensitive) != 0) continue;
        }
        out << &b;
    }
    return out;
}

PreparedReport Engine::run()
{
    // These resets let run start from a clean state each time it is called.
    out_ = PreparedReport();
    openHeaders_.clear();
    unfitNumbers_ = 0;
    newPage();
    for (const auto& b : t_.bands) {
        if (!isDataBand(b)) continue;
        // Detail bands print under their master; one whose master is missing stands alone.
        if (b.type == BandType::DetailData && !b.master.isEmpty()) {
            const Band* m = t_.findBand(b.master);
            if (m && isDataBand(*m) && m != &b) continue;
        }
        processDataBand(b);
    }
    // The summary evaluates with no row or range pinned for any dataset.
    ctx_.rows.clear();
    ctx_.scopes.clear();
    for (const Band* s : bandsOf(BandType::Summary)) emitBand(*s);
    finishPage();

    // The total is known only after the last page, so the page-count mark is replaced afterwards;
    // with three pages every mark becomes "3".
    const QString mark = pageCountMark();
    const QString count = QString::number(out_.pageCount());
    for (auto& pg : out_.pages) pg.items.replaceInTexts(mark, count);
    if (unfitNumbers_)
        qCWarning(lcReport).noquote() << unfitNumbers_ << "number(s) wider than their boxes even at"
                                      << kSmallestNumberSize << "pt printed as '#', the first:" << firstUnfitNumber_;
    return std::move(out_);
}

void Engine::newPage()
{
    if (!out_.pages.isEmpty()) finishPage();
    PreparedPage pg;
    if (!out_.pages.isEmpty()) pg.items.shareStylesWith(out_.pages.last().items);
    pg.width = t_.page.pageWidth();
    pg.height = t_.page.pageHeight();
    out_.pages << pg;
    ctx_.page = out_.pageCount();
    y_ = t_.page.top;
    // While the frame is drawn, bands never break the page and are not counted as body.
    inPageFrame_ = true;
    if (ctx_.page == 1)
        for (const Band* b : bandsOf(BandType::Title)) emitBand(*b, false);
    for (const Band* b : bandsOf(BandType::PageHeader))
        if (ctx_.page > 1 || b->onFirstPage) emitBand(*b, false);
    for (const Band* b : bandsOf(BandType::ColumnHeader)) emitBand(*b, false);
    // Only open data headers marked repeat come back, and only from page two on.
    if (ctx_.page > 1)
        for (const Band* b : openHeaders_)
            if (b->repeat) emitBand(*b, false);
    inPageFrame_ = false;
    pageHasBody_ = false;
}

void Engine::finishPage()
{
    const double bottom = t_.page.pageHeight() - t_.page.bottom;
    for (const Band* b : bandsOf(BandType::PageFooter)) {
        // Each footer is aligned to the bottom margin: page 297, margin 10 and footer 15 put it at
        // 272.
        if (ctx_.page == 1 && !b->onFirstPage) continue;
        y_ = bottom - b->height;
        inPageFrame_ = true;
        emitBand(*b, false);
        inPageFrame_ = false;
    }
    out_.pages.last().items.squeeze();
}

QByteArray Engine::pictureBytes(const Item& it) const
{
    const QString src = it.text.trimmed();
    if (src.isEmpty()) return {};
    // A text entirely in brackets is an expression whose value must be bytes. Anything else is a
    // file path, taken relative to the template folder; a failure yields no bytes and the picture
    // is skipped.
    if (src.startsWith(u'[') && src.endsWith(u']')) {
        const QVariant v = evaluateValue(src.mid(1, src.size() - 2), ctx_);
        return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
    }
    QString path = QDir::fromNativeSeparators(src);
    if (QDir::isRelativePath(path) && !folder_.isEmpty()) path = QDir(folder_).filePath(path);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Engine::emitBand(const Band& band, bool mayBreak)
{
    struct Placed {
        const Item* item;
        QString text;
        Font font;
        double height;
    };
    // A text's value and the font it is printed with: a number too wide for its box is shrunk.
    auto evaluate = [this](Placed& p) {
        p.text = evaluated(p.item->text);
        p.font = p.item->font;
        // The post-increment records only the first unfit number's text.
        if (!fitNumber(p.text, &p.font, p.item->width) && !unfitNumbers_++) firstUnfitNumber_ = p.text;
    };
    QList<Placed> placed;
    placed.reserve(band.items.size());
    // The band grows to its lowest item: a 10 mm band whose item at y 4 stretches to 9 mm becomes
    // 13 mm.
    double height = band.height;
    for (const auto& it : band.items) {
        Placed p{&it, {}, {}, it.height};
        if (it.type == ItemType::Text) {
            evaluate(p);
            if (it.stretch && !p.text.isEmpty())
                p.height = qMax(it.height, textHeight(printedText(p.text, p.font, it.width), p.font, it.width, it.wordWrap));
        }
        height = qMax(height, it.y + p.height);
        placed << p;
    }
    const double pageBottom = t_.page.pageHeight() - t_.page.bottom;
    double limit = pageBottom;
    for (const Band* f : pageFooters_)
        if (ctx_.page > 1 || f->onFirstPage) limit = qMin(limit, pageBottom - f->height);
    // A band on a page with no body yet prints even if it overflows, so an oversized band cannot
    // open empty pages without end. The 0.001 absorbs rounding.
    if (mayBreak && !inPageFrame_ && pageHasBody_ && y_ + height > limit + 0.001) {
        newPage();
        // Texts that show the page number are evaluated again on the new page.
        for (auto& p : placed)
            if (p.item->type == ItemType::Text && p.item->text.contains(u'[')) evaluate(p);
    }

    auto& page = out_.pages.last();
    const double left = t_.page.left;
    for (const auto& p : placed) {
        const Item& it = *p.item;
        PreparedItem o;
        o.type = it.type;
        double h = p.height;
        double top = it.y;
        // Items reaching the band's bottom edge follow it when the band grows.
        if (height > band.height && qAbs(it.y + it.height - band.height) < 0.05) {
            if (it.height > 0.001) h = height - it.y;
            else top = height;
        }
        o.rect = QRectF(left + it.x, y_ + top, it.width, h);
        o.lineWidth = it.lineWidth;
        if (it.type == ItemType::Text) {
            // An empty text without borders would draw nothing, so it is dropped.
            if (p.text.isEmpty() && !it.borders) continue;
            o.text = p.text;
            o.font = p.font;
            o.align = it.align;
            o.valign = it.valign;
            o.wordWrap = it.wordWrap;
            o.borders = it.borders;
        } else if (it.type == ItemType::Picture) {
            o.image = pictureBytes(it);
            o.keepAspect = it.keepAspect;
            if (o.image.isEmpty()) continue;
        }
        page.items << o;
    }
    y_ += height;
    if (!inPageFrame_) pageHasBody_ = true;
}

void Engine::processDataBand(const Band& band)
{
    // A template whose detail bands name each other as masters would never end.
    if (activeBands_.contains(&band)) return;
    activeBands_ << &band;
    const auto done = qScopeGuard([this] { activeBands_.removeLast(); });
    db::Query* q = band.dataSet.isEmpty() ? nullptr : find_(band.dataSet);
    const auto headers = bandsOf(BandType::Header, band.name);
    const auto footers = bandsOf(BandType::Footer, band.name);
    const auto groupHeaders = bandsOf(BandType::GroupHeader, band.name);
    const auto groupFooters = bandsOf(BandType::GroupFooter, band.name);
    const auto details = bandsOf(BandType::DetailData, band.name);

    if (!q) {
        // A band without a dataset (or with one not offered) prints once.
        if (band.dataSet.isEmpty()) {
            for (const Band* h : headers) emitBand(*h);
            emitBand(band);
            for (const Band* d : details) processDataBand(*d);
            for (const Band* f : footers) emitBand(*f);
        }
        return;
    }
    if (!q->isActive()) q->open();

    const int original = q->recNo();
    int from = 0, to = q->recordCount();
    // When the position lies outside the records, the range is empty: original 5 with 3 records
    // gives 5..5. A negative position gives 0..0.
    if (band.currentOnly) {
        from = original;
        to = original >= 0 && original < q->recordCount() ? original + 1 : original;
        if (from < 0) from = to = 0;
    }
    // A nested band on the same query overwrites its range, so the outer one is saved for
    // restoring.
    const auto savedScope = ctx_.scopes.value(q, {-1, -1});
    const bool hadScope = ctx_.scopes.contains(q);
    ctx_.scopes[q] = {from, to};

    for (const Band* h : headers) emitBand(*h);
    // Headers join openHeaders_ after printing, so they repeat only on later pages.
    for (const Band* h : headers) openHeaders_ << h;

    // The cursor is moved only when detail bands need the master on the row; other expressions
    // read the row from ctx_.rows.
    const bool moves = !details.isEmpty() && !band.currentOnly;
    QStringList groupValues;
    int groupStart = from;
    // Group footers close in reverse order, innermost first, each seeing the finished group's rows
    // and its last row.
    auto closeGroups = [&](int lastRow) {
        if (groupValues.isEmpty()) return;
        ctx_.rows[q] = lastRow;
        ctx_.scopes[q] = {groupStart, lastRow + 1};
        for (int i = int(groupFooters.size()) - 1; i >= 0; --i) emitBand(*groupFooters[i]);
        ctx_.scopes[q] = {from, to};
    };
    for (int r = from; r < to; ++r) {
        if (moves && q->recNo() != r) q->moveTo(r);
        ctx_.rows[q] = r;
        ctx_.line = r - from + 1;
        if (!groupHeaders.isEmpty()) {
            QStringList values;
            for (const Band* g : groupHeaders) values << evaluated(g->condition);
            // On the first row groupValues is empty, so closeGroups returns without printing
            // footers.
            if (values != groupValues) {
                closeGroups(r - 1);
                ctx_.rows[q] = r;
                groupValues = values;
                groupStart = r;
                // The group's own rows are its scope (the end found by looking ahead).
                int end = r + 1;
                for (; end < to; ++end) {
                    ctx_.rows[q] = end;
                    QStringList v;
                    for (const Band* g : groupHeaders) v << evaluated(g->condition);
                    if (v != values) break;
                }
                ctx_.rows[q] = r;
                ctx_.scopes[q] = {r, end};
                for (const Band* g : groupHeaders) emitBand(*g);
                ctx_.scopes[q] = {from, to};
            }
        }
        emitBand(band);
        for (const Band* d : details) processDataBand(*d);
    }
    if (to > from) closeGroups(to - 1);
    for (const Band* h : headers) openHeaders_.removeOne(h);
    // Footers see the last row and a line count equal to the number of rows printed.
    ctx_.rows[q] = to > from ? to - 1 : original;
    ctx_.line = to - from;
    for (const Band* f : footers) emitBand(*f);

    // The cursor returns to where it stood, so the caller's dataset keeps its position.
    if (moves && original >= 0 && q->recNo() != original) q->moveTo(original);
    ctx_.rows.remove(q);
    if (hadScope) ctx_.scopes[q] = savedScope;
    else if (band.currentOnly) ctx_.scopes.remove(q);
    // A dataset's full scope stays for the summary otherwise (it is the default anyway).
    else ctx_.scopes.remove(q);
}

}  // namespace report
