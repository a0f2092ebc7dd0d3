// A description or API document from outside (Markdown with raw HTML in it), rendered for the
// screens by both entry points: raw HTML shown as text, and raw HTML sanitized.
#include "markdown/MarkdownRenderer.h"

#include <QSize>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the options, so every kind of link, code and block spacing is reached.
    const std::uint8_t flags = data[0];
    MarkdownRenderer::Options options;
    options.underlineLinks = flags & 1;
    if (flags & 2)
        options.codeBackground = QColor(0x20, 0x20, 0x20);
    if (flags & 4) {
        options.inlineCodeColor = Qt::white;
        options.inlineCodeBackground = Qt::black;
        options.blockSpacing = 8;
    }
    const QString source = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (flags & 8) {
        // Every other image counts as already held, so both drawings of an image are reached.
        int asked = 0;
        const HtmlSanitizer::ImageLookup lookup = [&asked](const QUrl &) -> std::optional<HtmlSanitizer::Image> {
            if (++asked % 2)
                return std::nullopt;
            return HtmlSanitizer::Image{QStringLiteral("image://pictures/1"), QSize(16, 16)};
        };
        QStringList images;
        (void)MarkdownRenderer::toSafeHtml(source, options, lookup, &images);
    } else {
        (void)MarkdownRenderer::toHtml(source, options);
    }
    return 0;
}
