#include "markdown/MarkdownRenderer.h"

#include "config/ConfigModel.h"

#include <md4c-html.h>

namespace {

// md4c delivers the output in many pieces that are not zero-terminated, so the size must be used.
// userdata is the byte array from renderMarkdown().
void appendOutput(const MD_CHAR *text, MD_SIZE size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(text, qsizetype(size));
}

QByteArray renderMarkdown(const QString &markdown, unsigned extraFlags)
{
    const QByteArray source = markdown.toUtf8();
    QByteArray out;
    // A rough guess that only saves reallocations; the array still grows when needed.
    out.reserve(source.size() * 2);
    const unsigned parserFlags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS | extraFlags;
    md_html(source.constData(), MD_SIZE(source.size()), appendOutput, &out, parserFlags, MD_HTML_FLAG_SKIP_UTF8_BOM);
    return out;
}

} // namespace

QString MarkdownRenderer::toHtml(const QString &markdown, const Options &options,
                                 const HtmlSanitizer::ImageLookup &lookup, QStringList *images)
{
    return render(markdown, options, MD_FLAG_NOHTML, lookup, images);
}

QString MarkdownRenderer::toSafeHtml(const QString &markdown, const Options &options,
                                     const HtmlSanitizer::ImageLookup &lookup, QStringList *images)
{
    return render(markdown, options, 0, lookup, images);
}

QString MarkdownRenderer::render(const QString &markdown, const Options &options, unsigned flags,
                                 const HtmlSanitizer::ImageLookup &lookup, QStringList *images)
{
    if (markdown.isEmpty())
        return {};
    const bool cut = markdown.size() > kMaxDocumentChars;
    HtmlSanitizer::Style style;
    style.linkColor = options.linkColor;
    style.underlineLinks = options.underlineLinks;
    style.codeBlockBackground = options.codeBackground;
    style.inlineCodeColor = options.inlineCodeColor;
    style.inlineCodeBackground = options.inlineCodeBackground;
    style.blockSpacing = options.blockSpacing;
    style.maxPictureWidth = options.maxPictureWidth;
    const QByteArray html = renderMarkdown(cut ? HtmlSanitizer::cutText(markdown, kMaxDocumentChars) : markdown, flags);
    const QString out = HtmlSanitizer::sanitize(QString::fromUtf8(html), style, lookup, images);
    return cut && !out.endsWith(HtmlSanitizer::cutNote()) ? out + HtmlSanitizer::cutNote() : out;
}

MarkdownRenderer::Options MarkdownRenderer::appOptions()
{
    Options options;
    options.linkColor = appConfig.primaryWhite;
    options.underlineLinks = !appConfig.isLocal;
    // A factor of 130 divides the colour's brightness by 1.3.
    options.codeBackground = appConfig.secondaryDark.darker(130);
    return options;
}

MarkdownRenderer::Options MarkdownRenderer::apiDocOptions()
{
    Options options = appOptions();
    options.inlineCodeColor = appConfig.primaryWhite;
    options.inlineCodeBackground = appConfig.tertiaryBlack;
    // Replaces the darkened background set by appOptions().
    options.codeBackground = appConfig.tertiaryBlack;
    options.blockSpacing = 8;
    return options;
}
