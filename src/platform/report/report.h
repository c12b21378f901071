#pragma once
#include "platform/report/prepared.h"
#include "platform/report/template.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

class QWidget;

namespace db {
class Query;
}

namespace report {

class PreviewWindow;
class DesignerWindow;

// A report as a window owns it: the layout last loaded and the datasets offered by name.
class Report {
public:
    Report() = default;

    Template& layout() { return layout_; }
    const Template& layout() const { return layout_; }
    void setLayout(const Template& t)
    {
        layout_ = t;
        loadError_.clear();
    }

    // Offers a dataset to templates under a name (compared without regard to case);
    // nullptr withdraws it.
    void setDataSet(const QString& name, db::Query* dataSet);
    db::Query* dataSet(const QString& name) const;
    QStringList dataSetNames() const;

    // Loads a template; a file that does not exist loads nothing and keeps the layout the
    // report already has. A file that exists but cannot be read (empty, cut short, no
    // template) loads nothing either, and prepare() then refuses with a message naming it,
    // until a template is loaded or set. Never shows a message.
    bool loadFromFile(const QString& path);
    QString fileName() const { return fileName_; }
    // The template file pictures with relative paths are looked up beside.
    void setFileName(const QString& path) { fileName_ = path; }

    // Lays the report out. Datasets the template uses that are closed are opened first.
    // os::Error when the last template file loaded could not be read.
    PreparedReport prepare();

    // The preview window (non-modal, deletes itself when closed).
    PreviewWindow* showPreview(QWidget* parent = nullptr);
    // Prints at once on the default printer, without a dialog. With no printer installed it
    // shows "没有安装打印机，无法打印。" and returns false.
    bool print();
    bool printPrepared(const PreparedReport& prepared);
    bool printToPdf(const QString& path);
    // The designer on a template file (the report's current layout when the file is missing).
    DesignerWindow* design(QWidget* parent, const QString& templatePath);

    // Test seam: print() writes a PDF to this path instead of printing (empty: off).
    static void setPrintRedirect(const QString& pdfPath);
    static QString printRedirect();

private:
    Template layout_;
    QString fileName_;
    QString loadError_;  // why the last template file could not be read
    QList<QPair<QString, QPointer<db::Query>>> dataSets_;
};

// Folder of a template path, for pictures given by relative file names.
QString templateFolder(const QString& templatePath);

}  // namespace report
