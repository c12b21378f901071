#include "platform/os/filedialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace os {

namespace {

// The pattern ("*.pdf") of the filter QFileDialog reports as chosen ("PDF文件 (*.pdf)").
QString filterPattern(const QString& filter, const QString& chosen)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (chosen.startsWith(parts[i] + QStringLiteral(" (")))
            return parts[i + 1];
    return {};
}

class WidgetFileDialogs : public FileDialogPresenter {
public:
    QString present(const FileDialogRequest& r) override
    {
        if (r.kind == FileDialogRequest::Kind::Save) {
            // The program asks its own overwrite question after adding the extension.
            QString chosen;
            const QString path = QFileDialog::getSaveFileName(r.parent, r.caption, r.directory, qtFilter(r.filter),
                                                              &chosen, QFileDialog::DontConfirmOverwrite);
            if (r.selectedFilter)
                *r.selectedFilter = filterPattern(r.filter, chosen);
            return path;
        }
        return QFileDialog::getOpenFileName(r.parent, r.caption, r.directory, qtFilter(r.filter));
    }
};

WidgetFileDialogs widgetDialogs;
FileDialogPresenter* current = &widgetDialogs;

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
    return current->present(r);
}

}  // namespace

FileDialogPresenter* setFileDialogPresenter(FileDialogPresenter* presenter)
{
    FileDialogPresenter* previous = current;
    current = presenter ? presenter : &widgetDialogs;
    return previous == &widgetDialogs ? nullptr : previous;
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
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

}  // namespace os

namespace os {

bool SaveDialog::execute(QWidget* parent)
{
    fileName = getSaveFileName(parent, filter, title);
    if (fileName.isEmpty())
        return false;
    if (!defaultExt.isEmpty() && QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1Char('.') + defaultExt;
    return true;
}

}  // namespace os
