#pragma once

#include <QString>
#include <QUrl>

// The one rule for every address that outside content (descriptions, API documents, licence terms,
// catalog entries) can make the launcher open or load. Anything it refuses is shown as text, logged
// and never handed to the desktop or the network.
namespace LinkPolicy {

// A link the user may follow: http and https with a host, mailto with recipients and no query other
// than subject and body, and launcher:// with a container name.
bool isAllowedLink(const QUrl &url);
// A picture the launcher's own loader may fetch or decode: http and https with a host, or a data
// address of a raster image. SVG can reach files and the network from inside, so it is never one.
bool isAllowedPicture(const QUrl &url);
// A text the launcher downloads itself (licence terms): http or https with a host.
bool isAllowedDownload(const QUrl &url);
// Raster formats the picture loader decodes (QImageReader's names).
bool isAllowedPictureFormat(const QByteArray &format);

// The address a picture is asked for and looked up under, whatever its spelling in the document.
QString pictureKey(const QUrl &url);

// isAllowedLink, logging a refused address with `where` (what showed or opened it).
bool checkLink(const QUrl &url, const char *where);

} // namespace LinkPolicy
