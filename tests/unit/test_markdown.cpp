/*
 * Turns markdown into HTML and mostly loads the result into a QTextDocument, so the checks look at
 * what Qt's rich text engine makes of it and not just at the spelling of the tags. Two paths are
 * covered: toHtml shows raw HTML as text, while toSafeHtml renders harmless tags and strips the
 * rest. The helpers runOf and plainText read back the style of a piece of text and the words a
 * reader sees. The renderer takes its colours and spacing from the options passed in; one test
 * changes the global configuration and restores it.
 */
#include "config/ConfigModel.h"
#include "markdown/MarkdownRenderer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace {

// How Qt's rich text engine draws one run of text: the first fragment holding `text`.
struct TextRun {
    // Tells missing text from plain text. When the text is not found the other fields keep these
    // defaults, so a false flag alone does not prove that the text was drawn plainly.
    bool found = false;
    bool anchor = false;
    QString href;
    bool underline = false;
    QColor color;
    bool bold = false;
    bool monospace = false;
    // Invalid when the run has no background of its own.
    QColor background;
};

// A fragment is a stretch of text in one format, so the text looked for must not cross a change of
// style: "Use only" would not be found when "only" is bold. The first match wins, so tests pick
// words that occur once.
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
            // The values follow the order of the fields in TextRun. A brush without a style still
            // reports a colour, so it is turned into an invalid QColor to mark the absence of a
            // background.
            return {true,
                    fmt.isAnchor(),
                    fmt.anchorHref(),
                    fmt.fontUnderline(),
                    fmt.foreground().color(),
                    fmt.fontWeight() >= QFont::Bold,
                    fmt.fontFamilies().toStringList().contains(QLatin1String("monospace")),
                    fmt.background().style() == Qt::NoBrush ? QColor() : fmt.background().color()};
        }
    }
    return {};
}

// Gives the text as a reader sees it, with the line breaks at both ends removed.
QString plainText(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().trimmed();
}

// Sets the two link options and leaves the others at their defaults.
MarkdownRenderer::Options options(QColor link, bool underline)
{
    MarkdownRenderer::Options o;
    o.linkColor = link;
    o.underlineLinks = underline;
    return o;
}

TEST(MarkdownRenderer, LinksTakeTheLinkColourAndUnderlineOnlyWhenAsked)
{
    // Holds one written link and one bare address; the full stop that ends the sentence must not
    // become part of the address.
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
        // Text in front of a link must not pick up the link's format.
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
    // The tags are text here, so the words between them must not turn bold and the link text must
    // not become an anchor.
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
    // Angle brackets inside a code span are part of the code and must survive as text.
    EXPECT_TRUE(runOf(html, QStringLiteral("code <x>")).monospace);

    QTextDocument doc;
    doc.setHtml(html);
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("mosquitto_sub -h <ip>")));
    EXPECT_TRUE(text.contains(QStringLiteral("one")));
    EXPECT_TRUE(html.contains(QStringLiteral("<table border=\"1\"")));
    // Qt keeps a table as a child frame of the root frame, so a count of one also shows that the
    // code block and the list added no frame.
    EXPECT_EQ(doc.rootFrame()->childFrames().size(), 1); // the table
}

TEST(MarkdownRenderer, EmptyAndPlainTexts)
{
    // Empty input gives an empty string, not an empty paragraph.
    EXPECT_EQ(MarkdownRenderer::toHtml(QString(), options(Qt::white, true)), QString());
    // A single line break in markdown is a soft break and is drawn as a space; characters outside
    // ASCII pass through unchanged.
    const QString html = MarkdownRenderer::toHtml(QStringLiteral("Ünïcode ✓ line\nsecond"), options(Qt::white, true));
    EXPECT_EQ(plainText(html), QStringLiteral("Ünïcode ✓ line second"));
}

TEST(MarkdownRenderer, AppOptionsFollowTheConfiguration)
{
    // The configuration is global, so a copy is put back at the end. The checks in between use
    // EXPECT, which does not leave the test early and skip that.
    const Configmodel saved = appConfig;
    appConfig.primaryWhite = QColor(0xFE, 0xFD, 0xFC);
    for (bool local : {false, true}) {
        appConfig.isLocal = local;
        const MarkdownRenderer::Options o = MarkdownRenderer::appOptions();
        EXPECT_EQ(o.linkColor, QColor(0xFE, 0xFD, 0xFC));
        // Local mode turns the underline off; the link colour is the same in both modes.
        EXPECT_EQ(o.underlineLinks, !local);
    }
    appConfig = saved;
}

// API documents: raw HTML is rendered, through the sanitizer.
MarkdownRenderer::Options apiOptions(bool underline = true)
{
    // The code background differs from the other colours, so a test can tell that it was applied.
    // The spacing of 8 comes back as block margins in the test for code and blocks.
    MarkdownRenderer::Options o = options(QColor(0xEE, 0xEE, 0xEE), underline);
    o.inlineCodeColor = QColor(0xEE, 0xEE, 0xEE);
    o.inlineCodeBackground = QColor(0x11, 0x22, 0x33);
    o.blockSpacing = 8;
    return o;
}

TEST(MarkdownRendererSafeHtml, ApiViewerStrongWordBetweenPlainParts)
{
    const QString html = MarkdownRenderer::toSafeHtml(QStringLiteral("Use <b>only</b> this"), apiOptions());
    EXPECT_EQ(plainText(html), QStringLiteral("Use only this"));
    EXPECT_TRUE(runOf(html, QStringLiteral("only")).bold) << html.toStdString();
    // The words on both sides are checked as well, since a tag closed too late would make the rest
    // of the line bold.
    EXPECT_FALSE(runOf(html, QStringLiteral("Use")).bold);
    EXPECT_FALSE(runOf(html, QStringLiteral("this")).bold);
    // The markdown spelling looks the same.
    const QString md = MarkdownRenderer::toSafeHtml(QStringLiteral("Use **only** this"), apiOptions());
    EXPECT_EQ(runOf(md, QStringLiteral("only")).bold, runOf(html, QStringLiteral("only")).bold);
}

TEST(MarkdownRendererSafeHtml, ApiViewerLinksFollowTheLinkRules)
{
    // Web, mail and launcher addresses all stay live links under both underline settings, with the
    // address unchanged.
    for (bool underline : {true, false}) {
        const QString html = MarkdownRenderer::toSafeHtml(
            QStringLiteral(
                "See <a href=\"https://mqtt.example/docs\">the docs</a>, <a href=\"mailto:ops@example.org\">mail</a>"
                " or <a href=\"launcher://orvale-dashboard\">the dashboard</a>."),
            apiOptions(underline));
        for (const auto &[text, href] :
             {std::pair{QStringLiteral("the docs"), QStringLiteral("https://mqtt.example/docs")},
              std::pair{QStringLiteral("mail"), QStringLiteral("mailto:ops@example.org")},
              std::pair{QStringLiteral("the dashboard"), QStringLiteral("launcher://orvale-dashboard")}}) {
            const TextRun run = runOf(html, text);
            ASSERT_TRUE(run.found) << html.toStdString();
            EXPECT_TRUE(run.anchor) << text.toStdString();
            EXPECT_EQ(run.href, href);
            EXPECT_EQ(run.underline, underline);
            EXPECT_EQ(run.color, QColor(0xEE, 0xEE, 0xEE));
        }
    }
}

TEST(MarkdownRendererSafeHtml, ApiViewerDangerousMarkupRendersNothingDangerous)
{
    struct Case {
        const char *source;
        const char *visible;   // what the reader still sees
        const char *forbidden; // must not reach the rich text
    };
    // Script, style, iframe and svg elements vanish with their content. A link with a refused
    // address keeps its text but loses the anchor, a refused picture leaves its alternative text
    // or nothing, and an unsupported tag such as mark is dropped around its text.
    const Case cases[] = {
        {"before<script>alert('x')</script>after", "beforeafter", "alert"},
        {"<img src=\"file:///etc/passwd\" alt=\"secret\">", "secret", "file:"},
        {"<img src=\"/etc/passwd\">x", "x", "passwd"},
        {"<img src=\"qrc:/Orvale/Main.qml\" alt=\"q\">", "q", "qrc:"},
        {"<a href=\"javascript:alert(1)\">click</a>", "click", "javascript"},
        {"<a href=\"file:///etc/hosts\">hosts</a>", "hosts", "file:"},
        {"<a href=\"#top\">top</a>", "top", "href"},
        {"<b onclick=\"steal()\" style=\"background-image:url(file:///x.png)\">bold</b>", "bold", "steal"},
        {"<table><tr><td background=\"file:///x.png\">cell</td></tr></table>", "cell", "background="},
        {"<iframe src=\"https://evil.example/\">frame</iframe>ok", "ok", "evil"},
        {"<style>p { color: red }</style>ok", "ok", "color: red"},
        {"<object data=\"file:///x\"></object><embed src=\"file:///y\">ok", "ok", "file:"},
        {"<p style=\"background:url(http://evil.example/t)\">styled</p>", "styled", "evil"},
        {"<!-- hidden -->shown", "shown", "hidden"},
        {"<svg><image href=\"file:///z\"/></svg>ok", "ok", "file:"},
        {"<div><mark>marked</mark></div>", "marked", "<mark"},
    };
    for (const Case &c : cases) {
        QStringList images;
        // The empty lookup means that no picture is held. The list collects the pictures the text
        // asks for and must stay empty, so none of these sources is passed on for loading.
        const QString html = MarkdownRenderer::toSafeHtml(QString::fromUtf8(c.source), apiOptions(), {}, &images);
        EXPECT_EQ(plainText(html), QString::fromUtf8(c.visible)) << c.source << " -> " << html.toStdString();
        // Searches the HTML and not the visible text, so a leftover in an attribute counts too.
        EXPECT_FALSE(html.contains(QString::fromUtf8(c.forbidden))) << c.source << " -> " << html.toStdString();
        EXPECT_TRUE(images.isEmpty()) << c.source;
    }
}

TEST(MarkdownRendererSafeHtml, ApiViewerUnclosedAngleBracketIsPlainText)
{
    // None of these brackets completes a tag: one is followed by a space or a digit, one starts a
    // name that never closes, and one is doubled.
    for (const char *source : {"a < b and 3<4", "x <y", "1 << 2"}) {
        const QString html = MarkdownRenderer::toSafeHtml(QString::fromUtf8(source), apiOptions());
        EXPECT_EQ(plainText(html), QString::fromUtf8(source)) << html.toStdString();
    }
}

TEST(MarkdownRendererSafeHtml, ApiViewerImageWithTextAroundIt)
{
    const QString md = QStringLiteral("Wiring: <img src=\"https://img.example/w.png\" alt=\"wiring\"> then "
                                      "![logo](data:image/png;base64,AAAA) done");
    const QUrl held(QStringLiteral("https://img.example/w.png"));
    // Stands in for the store of loaded pictures: it knows one address and gives nothing for any
    // other.
    const HtmlSanitizer::ImageLookup lookup = [&](const QUrl &url) -> std::optional<HtmlSanitizer::Image> {
        if (url == held)
            return HtmlSanitizer::Image{QStringLiteral("image://apidoc/7"), QSize(40, 20)};
        return std::nullopt;
    };
    QStringList images;
    const QString html = MarkdownRenderer::toSafeHtml(md, apiOptions(), lookup, &images);
    // Both addresses are reported in document order, including the one the lookup already holds.
    EXPECT_EQ(images,
              QStringList({QStringLiteral("https://img.example/w.png"), QStringLiteral("data:image/png;base64,AAAA")}));
    // A held picture is drawn from its internal address and at the size the lookup gave; the
    // original address is gone from the tag.
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"image://apidoc/7\" width=\"40\" height=\"20\">")))
        << html.toStdString();
    // The picture not held yet (or broken) shows its alternative text; the text around both stays.
    const QString text = plainText(html);
    // The picture leaves a placeholder character in the plain text, so the start and the end are
    // compared separately.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Wiring: "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" then logo done"))) << text.toStdString();

    QTextDocument doc;
    doc.setHtml(html);
    // Counts the fragments Qt treats as pictures. One is expected, as the second picture was
    // replaced by the word "logo".
    int pictures = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            pictures += it.fragment().charFormat().isImageFormat() ? 1 : 0;
    EXPECT_EQ(pictures, 1);
}

TEST(MarkdownRendererSafeHtml, ApiViewerStylesForCodeAndBlocks)
{
    const QString html = MarkdownRenderer::toSafeHtml(
        QStringLiteral("# Head\n\nCall `status` or <code>reset</code>.\n\n```\nraw <b>x</b>\n```\n"), apiOptions());
    // The markdown spelling and the HTML tag for inline code must look the same.
    for (const QString &code : {QStringLiteral("status"), QStringLiteral("reset")}) {
        const TextRun run = runOf(html, code);
        EXPECT_TRUE(run.monospace) << code.toStdString();
        EXPECT_EQ(run.background, QColor(0x11, 0x22, 0x33)) << code.toStdString();
        EXPECT_EQ(run.color, QColor(0xEE, 0xEE, 0xEE)) << code.toStdString();
    }
    // Code blocks keep their markup as text; inline-code colours stay off them.
    EXPECT_TRUE(plainText(html).contains(QStringLiteral("raw <b>x</b>"))) << html.toStdString();
    // An invalid colour means no background at all, so the inline-code style did not reach the
    // code block.
    EXPECT_FALSE(runOf(html, QStringLiteral("raw")).background.isValid());
    QTextDocument doc;
    doc.setHtml(html);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Picks the heading and the paragraph by their first word; both get the configured spacing
        // of 8 above and below, and the code block is left out of this check.
        if (block.text().startsWith(QLatin1String("Head")) || block.text().startsWith(QLatin1String("Call"))) {
            EXPECT_EQ(block.blockFormat().topMargin(), 8) << block.text().toStdString();
            EXPECT_EQ(block.blockFormat().bottomMargin(), 8) << block.text().toStdString();
        }
    }
}

} // namespace
