/*
 * Routes every open and save dialog through one replaceable presenter, by default Qt's widget
 * dialog with a type provider that reads only file names. ask fills a FileDialogRequest, hands it
 * to the current presenter, then checks the answer against a counted table of protected paths. A
 * protected answer is logged, reported in a message box and turned into an empty path, as if the
 * user had cancelled. Filters travel as "description|pattern|…" pairs. They become Qt's
 * "description (pattern)" form for the dialog and go back to the bare pattern for the caller. The
 * presenter pointer and the protected table are process-wide state shared by all callers.
 */
#include "platform/os/filedialogs.h"

#include "platform/os/filetypes.h"
#include "platform/os/log.h"
#include "platform/os/messages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace os {

namespace {

// The pattern ("*.pdf") of the filter QFileDialog reports as chosen ("PDF文件 (*.pdf)").
QString filterPattern(const QString& filter, const QString& chosen)
{
    // Entries alternate description and pattern, and the i + 1 bound skips an unpaired trailing
    // entry. Example: with "PDF文件|*.pdf|Excel文件|*.xls" and chosen "Excel文件 (*.xls)", the match
    // comes at i = 2 and "*.xls" is returned.
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (chosen.startsWith(parts[i] + QStringLiteral(" (")))
            return parts[i + 1];
    // No description matched the text the dialog reported, so the caller gets an empty pattern.
    return {};
}

// Qt's own dialog (never the desktop's, which guesses types by reading files), with the
// provider that names types without opening a file: dialogs often show the database's folder.
class WidgetFileDialogs : public FileDialogPresenter {
public:
    QString present(const FileDialogRequest& r) override
    {
        const bool save = r.kind == FileDialogRequest::Kind::Save;
        // The provider lives on the stack beside the dialog, which is given only its address, so
        // it lasts for the whole exec().
        FileTypeProvider types;
        QFileDialog dialog(r.parent);
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontUseCustomDirectoryIcons
                          // The program asks its own overwrite question after adding the extension.
                          | (save ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options()));
        dialog.setIconProvider(&types);
        dialog.setWindowTitle(r.caption);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving accepts a name that does not exist yet, while opening demands an existing file.
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        // qtFilter joins entries with ";;", so they are split back into the list setNameFilters
        // takes. An empty filter leaves Qt's default.
        const QString filters = qtFilter(r.filter);
        if (!filters.isEmpty())
            dialog.setNameFilters(filters.split(QStringLiteral(";;")));
        // The directory may name a file to propose.
        if (!r.directory.isEmpty()) {
            // A directory opens as it is. Anything else is taken as a proposed file name: its
            // folder is used only if that folder exists, and its last component is preselected
            // either way.
            const QFileInfo start(r.directory);
            if (start.isDir()) {
                dialog.setDirectory(start.absoluteFilePath());
            } else {
                if (start.absoluteDir().exists())
                    dialog.setDirectory(start.absolutePath());
                dialog.selectFile(start.fileName());
            }
        }
        // Cancel, or an accept with nothing selected, returns empty and leaves *selectedFilter
        // untouched.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        // The displayed filter text is mapped back to its bare pattern, for example "*.pdf".
        if (r.selectedFilter)
            *r.selectedFilter = filterPattern(r.filter, dialog.selectedNameFilter());
        return dialog.selectedFiles().constFirst();
    }
};

// The built-in presenter is a static object, and current never owns what it points to.
WidgetFileDialogs widgetDialogs;
FileDialogPresenter* current = &widgetDialogs;
// Reference counts by protectionKey. A key stays present only while its count is above zero.
QHash<QString, int> protectedFiles;

// One spelling per file, whether or not it exists yet.
QString protectionKey(const QString& path)
{
    // The folder is canonicalised and the file name appended unchanged, so a file that does not
    // exist yet still gets the same key as once it does. If the folder itself is missing,
    // canonicalPath is empty and the plain absolute folder is used instead.
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().canonicalPath();
    return QDir(folder.isEmpty() ? info.absolutePath() : folder).filePath(info.fileName());
}

QString ask(FileDialogRequest::Kind kind, QWidget* parent, const QString& filter,
            const QString& caption, const QString& directory, QString* selectedFilter = nullptr)
{
    FileDialogRequest r;
    r.selectedFilter = selectedFilter;
    r.kind = kind;
    r.parent = parent;
    r.filter = filter;
    r.caption = caption;
    r.directory = directory;
    // The check runs after every presenter, scripted ones included.
    const QString path = current->present(r);
    // Only non-empty answers are checked, so a cancel passes straight through.
    if (!path.isEmpty() && protectedFiles.contains(protectionKey(path))) {
        const QString text = QStringLiteral("%1 是正在使用的数据库文件，不能选择它。").arg(QDir::toNativeSeparators(path));
        qCWarning(lcOs).noquote() << text;
        showMessage(text);
        return {};
    }
    return path;
}

}  // namespace

// Returns nullptr when the built-in presenter was active. Passing the returned value back
// therefore always restores exactly what was there before.
FileDialogPresenter* setFileDialogPresenter(FileDialogPresenter* presenter)
{
    FileDialogPresenter* previous = current;
    current = presenter ? presenter : &widgetDialogs;
    return previous == &widgetDialogs ? nullptr : previous;
}

// operator[] inserts a zero count first, so the first protect of a path gives 1.
void protectFile(const QString& path) { ++protectedFiles[protectionKey(path)]; }

void releaseFile(const QString& path)
{
    // A release with no matching protect does nothing. A count that drops to zero or below removes
    // the key.
    const auto it = protectedFiles.find(protectionKey(path));
    if (it != protectedFiles.end() && --*it <= 0)
        protectedFiles.erase(it);
}

QString getSaveFileName(QWidget* parent, const QString& filter, const QString& caption,
                        const QString& directory, QString* selectedFilter)
{
    return ask(FileDialogRequest::Kind::Save, parent, filter, caption, directory, selectedFilter);
}

QString getOpenFileName(QWidget* parent, const QString& filter, const QString& caption,
                        const QString& directory)
{
    return ask(FileDialogRequest::Kind::Open, parent, filter, caption, directory);
}

QString qtFilter(const QString& filter)
{
    // Each pair becomes "description (patterns)", with ';' between patterns turned into spaces,
    // and the entries are joined by ";;". Example: "Excel文件|*.xls;*.xlsx" becomes "Excel文件 (*.xls
    // *.xlsx)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

}  // namespace os

namespace os {

// Shows a save dialog with no starting directory. On cancel, fileName is left empty.
bool SaveDialog::execute(QWidget* parent)
{
    fileName = getSaveFileName(parent, filter, title);
    if (fileName.isEmpty())
        return false;
    // The default extension is added only when the name has no suffix at all: with defaultExt
    // "xls", "a" becomes "a.xls" but "a.txt" stays as it is.
    if (!defaultExt.isEmpty() && QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1Char('.') + defaultExt;
    return true;
}

}  // namespace os
