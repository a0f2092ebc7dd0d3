#include "markdown/MarkdownRenderer.h"

#include "config/ConfigModel.h"

#include <md4c-html.h>

namespace {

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

} // namespace

QString MarkdownRenderer::toHtml(const QString &markdown, const Options &options)
{
    if (markdown.isEmpty())
        return {};
    const QByteArray source = markdown.toUtf8();
    QByteArray out;
    out.reserve(source.size() * 2);
    const unsigned parserFlags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS | MD_FLAG_NOHTML;
    md_html(source.constData(), MD_SIZE(source.size()), appendOutput, &out, parserFlags, MD_HTML_FLAG_SKIP_UTF8_BOM);

    QString html = QString::fromUtf8(out);
    // Raw HTML is escaped by the parser, so every anchor here is one it made from markdown.
    html.replace(QStringLiteral("<a href="), QStringLiteral("<a style=\"%1\" href=").arg(linkStyle(options)));
    html.replace(QStringLiteral("<table>"), QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">"));
    if (options.codeBackground.isValid())
        html.replace(QStringLiteral("<pre>"),
                     QStringLiteral("<pre style=\"background-color:%1\">").arg(options.codeBackground.name()));
    return html;
}

MarkdownRenderer::Options MarkdownRenderer::appOptions()
{
    Options options;
    options.linkColor = appConfig.primaryWhite;
    options.underlineLinks = !appConfig.isLocal;
    options.codeBackground = appConfig.secondaryDark.darker(130);
    return options;
}
