#pragma once
#include <QByteArray>
#include <QString>

// Product pictures are stored as the bytes of a JPEG file.
namespace masterdata {

bool isJpeg(const QByteArray& bytes);

// The bytes to store for a picture file: a JPEG file unchanged, any other picture Qt reads
// (PNG, BMP, ...) encoded as JPEG. Throws os::Error when the file cannot be read or holds no
// picture.
QByteArray pictureFileBytes(const QString& path);

// Writes a stored picture to a file as JPEG (JPEG bytes unchanged). Throws os::Error when the
// bytes hold no picture or the file cannot be written; no partial file is left.
void savePictureFile(const QByteArray& bytes, const QString& path);

}  // namespace masterdata
