#pragma once
// Picture files for the product picture tests.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// A picture of the given size and colour (alpha kept where the format has it), encoded.
inline QByteArray pictureBytes(const char* format, QSize size = QSize(64, 48), QColor colour = Qt::darkGreen)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Writes bytes to a file in dir; returns its path.
inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}
