#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Rewrites untrusted HTML into the subset that Qt's rich text draws, parsed by a real HTML5 parser
// (gumbo). Only known-harmless tags survive; scripts, styles, frames and forms vanish with their
// content; every attribute is dropped except a link's address (http, https, mailto, launcher) and an
// image's address (http, https, data). Images are never loaded from here: the caller says which
// addresses it already holds as pictures; the others show their alternative text.
class HtmlSanitizer {
public:
    struct Style {
        QColor linkColor = Qt::white;
        bool underlineLinks = true;
        // Inline code; none when invalid.
        QColor inlineCodeColor;
        QColor inlineCodeBackground;
        // Fenced and indented code blocks; none when invalid.
        QColor codeBlockBackground;
        // Pixels above and below each block; none when negative.
        int blockSpacing = -1;
    };
    struct Image {
        QString source; // what Qt's rich text loads, such as an image provider address
        QSize size;     // the size to draw
    };
    // The picture held for an address, or nothing while it loads or when it failed.
    using ImageLookup = std::function<std::optional<Image>(const QUrl &)>;

    static constexpr int kMaxDepth = 128;

    // Every image address the document asks for (allowed schemes only) is appended to `images`.
    static QString sanitize(const QString &html, const Style &style, const ImageLookup &lookup = {},
                            QStringList *images = nullptr);

    static bool isAllowedLink(const QUrl &url);
    static bool isAllowedImage(const QUrl &url);
};
