/*
 * Report keeps named data sets and a loaded template, turns them into a PreparedReport through
 * Engine, and hands that to a preview, a printer, a PDF file or the designer. loadFromFile stores
 * a failure in loadError_, and prepare then throws it as os::Error. A path set with
 * setPrintRedirect is shared by all reports and makes printPrepared write a PDF instead of
 * printing.
 */
#include "platform/report/report.h"

#include "platform/db/query.h"
#include "platform/os/errors.h"
#include "platform/os/messages.h"
#include "platform/report/designerwindow.h"
#include "platform/report/engine.h"
#include "platform/report/log.h"
#include "platform/report/previewwindow.h"
#include "platform/report/printers.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>

namespace report {
namespace {
// Function-local static shared by every Report; empty means print to a printer.
QString& redirect()
{
    static QString path;
    return path;
}
}  // namespace

QString templateFolder(const QString& templatePath)
{
    // An empty template path gives an empty folder instead of a folder derived from the current
    // directory.
    return templatePath.isEmpty() ? QString() : QFileInfo(templatePath).absolutePath();
}

void Report::setDataSet(const QString& name, db::Query* dataSet)
{
    // A null query removes a matching entry and adds nothing for an unknown name; a replaced entry
    // keeps its first spelling.
    for (int i = 0; i < dataSets_.size(); ++i)
        if (dataSets_[i].first.compare(name, Qt::CaseInsensitive) == 0) {
            if (dataSet) dataSets_[i].second = dataSet;
            else dataSets_.removeAt(i);
            return;
        }
    if (dataSet) dataSets_.append({name, dataSet});
}

db::Query* Report::dataSet(const QString& name) const
{
    for (const auto& [n, q] : dataSets_)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return q.data();
    return nullptr;
}

QStringList Report::dataSetNames() const
{
    QStringList out;
    for (const auto& [n, q] : dataSets_)
        if (q) out << n;
    return out;
}

bool Report::loadFromFile(const QString& path)
{
    // "report\shd.rmf" names the same file on every platform.
    const QString file = QFileInfo::exists(path) ? path : QString(path).replace(u'\\', u'/');
    // The error is cleared before the existence check, so a missing file returns false without a
    // loadError_, and any template loaded earlier stays in use.
    loadError_.clear();
    if (!QFileInfo::exists(file)) return false;
    Template t;
    QString error;
    if (!t.load(file, &error)) {
        loadError_ = QStringLiteral("无法读取报表模板 %1（%2）").arg(QDir::toNativeSeparators(file), error);
        return false;
    }
    layout_ = t;
    fileName_ = file;
    return true;
}

PreparedReport Report::prepare()
{
    if (!loadError_.isEmpty()) {
        qCWarning(lcReport).noquote() << loadError_;
        throw os::Error(loadError_);
    }
    // Only registered data sets the template uses are opened; active ones are left as they are.
    for (const QString& name : layout_.dataSetsUsed())
        if (db::Query* q = dataSet(name); q && !q->isActive()) q->open();
    // The engine looks data sets up through dataSet, so its names are case-insensitive too.
    Engine engine(layout_, [this](const QString& n) { return dataSet(n); }, templateFolder(fileName_));
    return engine.run();
}

PreviewWindow* Report::showPreview(QWidget* parent)
{
    auto* w = new PreviewWindow(*this, parent);
    w->show();
    return w;
}

bool Report::print()
{
    // Prepares again on every call; prepare may throw os::Error.
    return printPrepared(prepare());
}

bool Report::printPrepared(const PreparedReport& prepared)
{
    // With a redirect there is no printer lookup and no message.
    if (!redirect().isEmpty()) return prepared.writePdf(redirect());
    const QPrinterInfo info = printerOrMessage();
    if (info.isNull()) return false;
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setFullPage(true);
    // A render failure shows a message that names the printer.
    if (!prepared.render(&printer)) {
        os::showMessage(QStringLiteral("打印失败：无法使用打印机 %1。").arg(info.printerName()));
        return false;
    }
    return true;
}

bool Report::printToPdf(const QString& path)
{
    return prepare().writePdf(path);
}

DesignerWindow* Report::design(QWidget* parent, const QString& templatePath)
{
    auto* w = new DesignerWindow(*this, templatePath, parent);
    w->show();
    return w;
}

void Report::setPrintRedirect(const QString& pdfPath)
{
    redirect() = pdfPath;
}

QString Report::printRedirect()
{
    return redirect();
}

}  // namespace report
