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
// content; every attribute is dropped except a link's address and an image's address, both as
// LinkPolicy allows them. Images are never loaded from here: the caller says which addresses it
// already holds as pictures; the others show their alternative text. The work is bounded: the
// input is cut at kMaxHtmlChars, and nesting beyond the caps below is kept as text only.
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
        // Width of the column the text is laid out in: wider pictures are drawn scaled down to the
        // room left beside indents and table cells. No limit when 0.
        int maxPictureWidth = 0;
    };
    struct Image {
        QString source; // what Qt's rich text loads, such as an image provider address
        QSize size;     // the size to draw
    };
    // The picture held for an address, or nothing while it loads or when it failed.
    using ImageLookup = std::function<std::optional<Image>(const QUrl &)>;

    // From bench_hostile_document (Qt 6.4 rich text in a 900-pixel wide Text, first frame
    // included): each level of nested tables doubles the layout time, so that 21 levels froze the
    // window for 55 s while 3 cost under a millisecond; nested blocks cost on every line inside.
    static constexpr int kMaxDepth = 32;
    static constexpr int kMaxTableDepth = 3;
    static constexpr int kMaxSpan = 20;
    // A table of 14,000 cells takes Qt a second to lay out (70 us a cell); 4,000 empty code blocks
    // about 25 ms.
    static constexpr int kMaxTableCells = 200;
    static constexpr int kMaxElements = 4000;
    // Pictures a document may ask for; the others show their alternative text.
    static constexpr int kMaxPictures = 64;
    // Markdown may turn one character into many tags (a line of '>' into as many quotes).
    static constexpr qsizetype kMaxHtmlChars = 256 * 1024;
    // gumbo's time grows with the square of the open elements and of one tag's attributes: 13,000
    // unclosed divs take 155 ms, 3,300 take 8 ms. Documents are cut where they would go beyond.
    static constexpr int kMaxParsedDepth = 256;
    static constexpr int kMaxAttributes = 64;
    // A 64 KB word without a break takes Qt 350 ms to lay out; 32 KB with a break every 32
    // characters about 30 ms (32 KB of ordinary words: 20 ms).
    static constexpr int kMaxUnbrokenRun = 32;
    // However deep a picture stands in lists and tables, it keeps a size one can make out.
    static constexpr int kMinPictureWidth = 24;

    // Every image address the document asks for (allowed schemes only) is appended to `images`.
    static QString sanitize(const QString &html, const Style &style, const ImageLookup &lookup = {},
                            QStringList *images = nullptr);

    // The paragraph that ends a document shown cut.
    static QString cutNote();
    // The first `limit` characters of `text`, ending at a line end near the limit when there is one.
    static QString cutText(const QString &text, qsizetype limit);

    // Qt's line breaking slows with the square of a run that has nowhere to break: `text` with a
    // zero-width space after every kMaxUnbrokenRun characters without a blank.
    static QString withBreaks(const QString &text);

    static bool isAllowedLink(const QUrl &url);
    static bool isAllowedImage(const QUrl &url);
};
