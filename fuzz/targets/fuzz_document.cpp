// The whole path a description or an API document takes to the screen: markdown, the HTML filter
// and Qt's rich-text layout at the width the screens use. A slow or huge input fails the run through
// libFuzzer's -timeout and -rss_limit_mb; a link or picture outside the rule aborts it.
#include "markdown/MarkdownRenderer.h"
#include "utils/LinkPolicy.h"

#include "FuzzSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdlib>

// Qt keeps every font it falls back to for the rest of the run: the first input in a new script
// loads one, which the leak check would report as that input's leak.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the path: descriptions show raw HTML as text, API documents render it.
    const bool apiDocument = data[0] & 1;
    const QString source = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const HtmlSanitizer::ImageLookup lookup = [](const QUrl &url) -> std::optional<HtmlSanitizer::Image> {
        if (!LinkPolicy::isAllowedPicture(url))
            std::abort();
        return HtmlSanitizer::Image{QStringLiteral("image://apidoc/1"), QSize(16, 16)};
    };
    QStringList images;
    const MarkdownRenderer::Options options = MarkdownRenderer::apiDocOptions();
    const QString html = apiDocument ? MarkdownRenderer::toSafeHtml(source, options, lookup, &images)
                                     : MarkdownRenderer::toHtml(source, options, lookup, &images);
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    doc.setHtml(html);
    doc.setTextWidth(900);
    (void)doc.documentLayout()->documentSize();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor() && !f.anchorHref().isEmpty() && !LinkPolicy::isAllowedLink(QUrl(f.anchorHref())))
                std::abort();
            if (f.isImageFormat() && f.toImageFormat().name() != QLatin1String("image://apidoc/1"))
                std::abort();
        }
    }
    return 0;
}
