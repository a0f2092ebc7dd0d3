#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Reading picture files. Before Qt tries its own readers it asks every image plugin whether it reads
// the format, and so loads them all (the SVG module with them) at the first picture of the process.
// A file whose suffix names a format Qt reads itself goes straight to that reader; a file the suffix
// misnames is read the ordinary way after all.
namespace ImageFiles {

QSize size(const QString &path);
// A null image on failure, with the reader's reason in *error.
QImage read(const QString &path, QString *error = nullptr);

} // namespace ImageFiles
