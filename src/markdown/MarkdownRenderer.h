#pragma once

#include "markdown/HtmlSanitizer.h"

#include <QColor>
#include <QString>
#include <QStringList>

// Markdown (GitHub dialect) to the HTML subset that Qt Quick's Text draws with textFormat RichText.
// toHtml shows raw HTML in the source as text: descriptions come from registries and often hold
// placeholders such as <mac> that must stay visible. toSafeHtml renders it instead: API documents
// carry emphasis, tables and images as HTML. Both end in HtmlSanitizer, so links, pictures and
// nesting follow the same rules whichever way a document comes.
class MarkdownRenderer {
public:
    struct Options {
        QColor linkColor = Qt::white;
        bool underlineLinks = true;
        // Colour of the box behind fenced and indented code blocks; none when invalid.
        QColor codeBackground;
        // Inline code (toSafeHtml); none when invalid.
        QColor inlineCodeColor;
        QColor inlineCodeBackground;
        // Pixels above and below each block (toSafeHtml); none when negative.
        int blockSpacing = -1;
        // The width the text is laid out in; wider pictures are scaled down to fit. None when 0.
        int maxPictureWidth = 0;
    };

    // Longer documents are shown cut, with a note saying so: the worst 32 KB document costs about
    // 40 ms of GUI-thread time to show (bench_hostile_document), 64 KB twice that.
    static constexpr qsizetype kMaxDocumentChars = 32 * 1024;

    // Empty text for an empty source. Never fails: md4c accepts any input.
    static QString toHtml(const QString &markdown, const Options &options,
                          const HtmlSanitizer::ImageLookup &lookup = {}, QStringList *images = nullptr);
    // Every image address asked for is appended to `images`; `lookup` gives the ones already held.
    static QString toSafeHtml(const QString &markdown, const Options &options,
                              const HtmlSanitizer::ImageLookup &lookup = {}, QStringList *images = nullptr);
    // Links in primaryWhite, underlined except in local mode.
    static Options appOptions();
    // appOptions with inline code in primaryWhite on tertiaryBlack and 8 pixels around blocks.
    static Options apiDocOptions();

private:
    static QString render(const QString &markdown, const Options &options, unsigned flags,
                          const HtmlSanitizer::ImageLookup &lookup, QStringList *images);
};
