/*
 * Turns picture files into the JPEG bytes that are stored, and writes stored bytes back out as
 * JPEG. Both directions check for the JPEG start marker and pass such bytes through unchanged.
 * Anything else is decoded by Qt and re-encoded by encodeJpeg at quality 90. Failures at reading,
 * decoding, encoding or writing are thrown as os::Error.
 */
#include "masterdata/productpicture.h"

#include "platform/os/errors.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

namespace masterdata {

namespace {

QByteArray encodeJpeg(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel: transparent parts become white, not black.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        // The painter must end before the image is saved; leaving this inner scope ends it.
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    if (!opaque.save(&buffer, "JPEG", 90))
        throw os::Error(QStringLiteral("无法把图片转换为JPEG格式"));
    return out;
}

}  // namespace

bool isJpeg(const QByteArray& bytes)
{
    // Needs at least four bytes, so a bare three-byte marker counts as not JPEG.
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

QByteArray pictureFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw os::Error(QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        throw os::Error(QStringLiteral("不是有效的图片文件：%1").arg(path));
    // JPEG bytes are kept as read, without a lossy re-encode, but are still decoded first, so
    // marker-bearing bytes that Qt cannot read are refused.
    return isJpeg(bytes) ? bytes : encodeJpeg(image);
}

void savePictureFile(const QByteArray& bytes, const QString& path)
{
    QByteArray out = bytes;
    if (!isJpeg(bytes)) {
        QImage image;
        if (bytes.isEmpty() || !image.loadFromData(bytes))
            throw os::Error(QStringLiteral("没有可保存的图片"));
        out = encodeJpeg(image);
    }
    // QSaveFile replaces the target only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw os::Error(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
}

}  // namespace masterdata
