#pragma once
#include <QString>

class QWidget;

// File dialogs go through here, so tests can script the answers.
namespace os {

struct FileDialogRequest {
    enum class Kind { Open, Save } kind = Kind::Save;
    QWidget* parent = nullptr;
    QString caption;
    QString directory;
    // Filters written "Excel文件|*.xls" (pairs of description and pattern, '|' between all).
    QString filter;
    // Where given, receives the pattern of the filter the user chose ("*.xls").
    QString* selectedFilter = nullptr;
};

// Shows a dialog and returns the chosen path, or an empty text when the user cancels.
class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter() = default;
    virtual QString present(const FileDialogRequest& request) = 0;
};

// Replaces the presenter (nullptr restores the real dialogs); returns the previous one.
FileDialogPresenter* setFileDialogPresenter(FileDialogPresenter* presenter);

// selectedFilter, where given, receives the pattern of the chosen filter ("*.pdf").
QString getSaveFileName(QWidget* parent, const QString& filter, const QString& caption = QString(),
                        const QString& directory = QString(), QString* selectedFilter = nullptr);
QString getOpenFileName(QWidget* parent, const QString& filter, const QString& caption = QString(),
                        const QString& directory = QString());

// Files that only the database library may open (a SQLite database, its journal, -wal and
// -shm while a connection is open on it): a dialog that returns one of them says so and
// returns an empty text instead. Counted: each protect is ended by one release.
void protectFile(const QString& path);
void releaseFile(const QString& path);

// "Excel文件|*.xls" -> "Excel文件 (*.xls)" (the form QFileDialog takes).
QString qtFilter(const QString& filter);

}  // namespace os

#include <QObject>

namespace os {

// A file-save dialog component: its filter ("Excel文件|*.xls"), an optional default extension,
// and the file name chosen last.
class SaveDialog : public QObject {
    Q_OBJECT
public:
    explicit SaveDialog(QObject* parent = nullptr) : QObject(parent) {}
    QString filter;
    QString defaultExt;
    QString title;
    QString fileName;
    // Shows the dialog; false when the user cancels (fileName is then empty).
    bool execute(QWidget* parent = nullptr);
};

}  // namespace os
