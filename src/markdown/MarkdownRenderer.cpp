/*
 * Turns markdown into HTML with md4c and fits it to Qt's rich text in two ways. toHtml() has the
 * parser escape raw HTML and then patches styles into the finished string, while toSafeHtml() lets
 * raw HTML through and has HtmlSanitizer write the tags anew. The option builders read the global
 * appConfig at each call, so a result reflects the configuration of that moment.
 */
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

QString linkStyle(const MarkdownRenderer::Options &options)
{
    // Qt's rich text underlines anchors unless told otherwise, and ignores the Text's colour for them.
    return QStringLiteral("color:%1; text-decoration:%2")
        .arg(options.linkColor.name(), options.underlineLinks ? QStringLiteral("underline") : QStringLiteral("none"));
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

QString MarkdownRenderer::toHtml(const QString &markdown, const Options &options)
{
    if (markdown.isEmpty())
        return {};
    QString html = QString::fromUtf8(renderMarkdown(markdown, MD_FLAG_NOHTML));
    // Raw HTML is escaped by the parser, so every anchor here is one it made from markdown.
    html.replace(QStringLiteral("<a href="), QStringLiteral("<a style=\"%1\" href=").arg(linkStyle(options)));
    // These replacements rely on md4c writing the bare tags exactly so. The same characters in the
    // source text are escaped by then and do not match.
    html.replace(QStringLiteral("<table>"), QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"));
    if (options.codeBackground.isValid())
        html.replace(QStringLiteral("<pre>"),
                     QStringLiteral("<pre style=\"background-color:%1\">").arg(options.codeBackground.name()));
    return html;
}

QString MarkdownRenderer::toSafeHtml(const QString &markdown, const Options &options,
                                     const HtmlSanitizer::ImageLookup &lookup, QStringList *images)
{
    if (markdown.isEmpty())
        return {};
    // Fields are copied one by one, so a new option has no effect here until it is added.
    HtmlSanitizer::Style style;
    style.linkColor = options.linkColor;
    style.underlineLinks = options.underlineLinks;
    style.codeBlockBackground = options.codeBackground;
    style.inlineCodeColor = options.inlineCodeColor;
    style.inlineCodeBackground = options.inlineCodeBackground;
    style.blockSpacing = options.blockSpacing;
    return HtmlSanitizer::sanitize(QString::fromUtf8(renderMarkdown(markdown, 0)), style, lookup, images);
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
