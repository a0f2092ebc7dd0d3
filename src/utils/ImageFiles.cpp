#include "utils/ImageFiles.h"

#include <QFileInfo>
#include <QImageReader>

#include <optional>

namespace {

// The formats QtGui reads without a plugin.
std::optional<QByteArray> builtInFormat(const QString &path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    for (const char *format : {"png", "bmp", "ppm", "pgm", "pbm", "xbm", "xpm"})
        if (suffix == format)
            return suffix;
    return std::nullopt;
}

} // namespace

namespace ImageFiles {

QSize size(const QString &path)
{
    if (const auto format = builtInFormat(path)) {
        QImageReader reader(path, *format);
        reader.setAutoDetectImageFormat(false);
        if (const QSize found = reader.size(); found.isValid())
            return found;
    }
    return QImageReader(path).size();
}

QImage read(const QString &path, QString *error)
{
    if (const auto format = builtInFormat(path)) {
        QImageReader reader(path, *format);
        reader.setAutoDetectImageFormat(false);
        if (QImage image = reader.read(); !image.isNull())
            return image;
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

} // namespace ImageFiles
