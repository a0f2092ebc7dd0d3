#include "config/ConfigModel.h"
#include "markdown/MarkdownRenderer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace {

// How Qt's rich text engine draws one run of text: the first fragment holding `text`.
struct TextRun {
    bool found = false;
    bool anchor = false;
    QString href;
    bool underline = false;
    QColor color;
    bool bold = false;
    bool monospace = false;
};

TextRun runOf(const QString &html, const QString &text)
{
    QTextDocument doc;
    doc.setHtml(html);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.text().contains(text))
                continue;
            const QTextCharFormat fmt = f.charFormat();
            return {true,
                    fmt.isAnchor(),
                    fmt.anchorHref(),
                    fmt.fontUnderline(),
                    fmt.foreground().color(),
                    fmt.fontWeight() >= QFont::Bold,
                    fmt.fontFamilies().toStringList().contains(QLatin1String("monospace"))};
        }
    }
    return {};
}

QString plainText(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().trimmed();
}

MarkdownRenderer::Options options(QColor link, bool underline)
{
    MarkdownRenderer::Options o;
    o.linkColor = link;
    o.underlineLinks = underline;
    return o;
}

TEST(MarkdownRenderer, LinksTakeTheLinkColourAndUnderlineOnlyWhenAsked)
{
    const QString md =
        QStringLiteral("Pair it with the [Dashboard](launcher://orvale-dashboard) or see http://docs.example/x.");
    for (bool underline : {true, false}) {
        const QString html = MarkdownRenderer::toHtml(md, options(QColor(0x12, 0x34, 0x56), underline));
        for (const auto &[text, href] :
             {std::pair{QStringLiteral("Dashboard"), QStringLiteral("launcher://orvale-dashboard")},
              std::pair{QStringLiteral("docs.example/x"), QStringLiteral("http://docs.example/x")}}) {
            const TextRun run = runOf(html, text);
            ASSERT_TRUE(run.found) << text.toStdString() << " in " << html.toStdString();
            EXPECT_TRUE(run.anchor) << text.toStdString();
            EXPECT_EQ(run.href, href);
            EXPECT_EQ(run.underline, underline) << text.toStdString();
            EXPECT_EQ(run.color, QColor(0x12, 0x34, 0x56)) << text.toStdString();
        }
        const TextRun plain = runOf(html, QStringLiteral("Pair it"));
        EXPECT_FALSE(plain.anchor);
        EXPECT_FALSE(plain.underline);
    }
}

TEST(MarkdownRenderer, RawHtmlStaysVisibleAsText)
{
    // Registry texts use angle brackets for placeholders; tags must not run as HTML.
    const QString html = MarkdownRenderer::toHtml(
        QStringLiteral("Results: ble/<mac>/rssi and <b>not bold</b> <a href=\"http://x\">y</a>\n\n<div>block</div>"),
        options(Qt::white, true));
    const QString text = plainText(html);
    EXPECT_TRUE(text.contains(QStringLiteral("ble/<mac>/rssi"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<b>not bold</b>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"http://x\">y</a>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<div>block</div>"))) << text.toStdString();
    EXPECT_FALSE(runOf(html, QStringLiteral("not bold")).bold);
    EXPECT_FALSE(runOf(html, QStringLiteral("y</a>")).anchor);
}

TEST(MarkdownRenderer, MarkdownElementsReachQtRichText)
{
    const QString md = QStringLiteral("# Title\n\nSome **strong** text and `code <x>` here.\n\n- one\n- two\n\n"
                                      "| a | b |\n|---|---|\n| 1 | 2 |\n\n```\nmosquitto_sub -h <ip>\n```\n");
    const QString html = MarkdownRenderer::toHtml(md, options(Qt::white, true));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Title</h1>")));
    EXPECT_TRUE(runOf(html, QStringLiteral("strong")).bold);
    EXPECT_TRUE(runOf(html, QStringLiteral("code <x>")).monospace);

    QTextDocument doc;
    doc.setHtml(html);
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("mosquitto_sub -h <ip>")));
    EXPECT_TRUE(text.contains(QStringLiteral("one")));
    EXPECT_TRUE(html.contains(QStringLiteral("<table border=\"1\"")));
    EXPECT_EQ(doc.rootFrame()->childFrames().size(), 1); // the table
}

TEST(MarkdownRenderer, EmptyAndPlainTexts)
{
    EXPECT_EQ(MarkdownRenderer::toHtml(QString(), options(Qt::white, true)), QString());
    const QString html = MarkdownRenderer::toHtml(QStringLiteral("Ünïcode ✓ line\nsecond"), options(Qt::white, true));
    EXPECT_EQ(plainText(html), QStringLiteral("Ünïcode ✓ line second"));
}

TEST(MarkdownRenderer, AppOptionsFollowTheConfiguration)
{
    const Configmodel saved = appConfig;
    appConfig.primaryWhite = QColor(0xFE, 0xFD, 0xFC);
    for (bool local : {false, true}) {
        appConfig.isLocal = local;
        const MarkdownRenderer::Options o = MarkdownRenderer::appOptions();
        EXPECT_EQ(o.linkColor, QColor(0xFE, 0xFD, 0xFC));
        EXPECT_EQ(o.underlineLinks, !local);
    }
    appConfig = saved;
}

} // namespace
