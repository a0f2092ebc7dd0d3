#include "markdown/MarkdownPlainText.h"

#include <md4c.h>

namespace {

struct Collector {
    QString out;
    // Inside a block that has put text out since it began: the next block starts a new line.
    bool blockHasText = false;
    int codeBlockDepth = 0;

    void newLine()
    {
        if (blockHasText && !out.endsWith(QLatin1Char('\n')))
            out += QLatin1Char('\n');
        blockHasText = false;
    }
    void append(QStringView text)
    {
        out += text;
        blockHasText = true;
    }
};

// The entities a description writer uses; any other stays as written.
QString decodeEntity(QStringView entity)
{
    if (entity.startsWith(QLatin1String("&#"))) {
        const bool hex = entity.size() > 2 && (entity[2] == QLatin1Char('x') || entity[2] == QLatin1Char('X'));
        bool ok = false;
        const uint code = entity.mid(hex ? 3 : 2, entity.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t c = code;
            return QString::fromUcs4(&c, 1);
        }
        return QString(QChar(0xFFFD));
    }
    static const std::pair<const char *, const char *> named[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\u00a0"},
    };
    for (const auto &[name, value] : named) {
        if (entity == QLatin1String(name))
            return QString::fromUtf8(value);
    }
    return entity.toString();
}

int enterBlock(MD_BLOCKTYPE type, void *, void *data)
{
    auto *c = static_cast<Collector *>(data);
    if (type == MD_BLOCK_CODE)
        ++c->codeBlockDepth;
    switch (type) {
    case MD_BLOCK_DOC:
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        break;
    default:
        c->newLine();
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void *, void *data)
{
    auto *c = static_cast<Collector *>(data);
    if (type == MD_BLOCK_CODE) {
        --c->codeBlockDepth;
        // A code block's text ends with its last line feed.
        while (c->out.endsWith(QLatin1Char('\n')))
            c->out.chop(1);
    }
    if (type == MD_BLOCK_TD || type == MD_BLOCK_TH)
        c->append(QStringLiteral(" "));
    if (type == MD_BLOCK_TR) {
        while (c->out.endsWith(QLatin1Char(' ')))
            c->out.chop(1);
    }
    return 0;
}

int noSpan(MD_SPANTYPE, void *, void *)
{
    return 0;
}

int text(MD_TEXTTYPE type, const MD_CHAR *chars, MD_SIZE size, void *data)
{
    auto *c = static_cast<Collector *>(data);
    const QString piece = QString::fromUtf8(chars, qsizetype(size));
    switch (type) {
    case MD_TEXT_NULLCHAR:
        c->append(QString(QChar(0xFFFD)));
        break;
    // The card keeps the writer's lines: it shows five of them and shades more than three.
    case MD_TEXT_BR:
    case MD_TEXT_SOFTBR:
        c->out += QLatin1Char('\n');
        break;
    case MD_TEXT_ENTITY:
        c->append(decodeEntity(piece));
        break;
    default:
        c->append(piece);
        break;
    }
    return 0;
}

} // namespace

QString MarkdownPlainText::fromMarkdown(const QString &markdown)
{
    if (markdown.isEmpty())
        return {};
    const QByteArray source = markdown.toUtf8();
    Collector collector;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEAUTOLINKS;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = noSpan;
    parser.leave_span = noSpan;
    parser.text = text;
    md_parse(source.constData(), MD_SIZE(source.size()), &parser, &collector);
    QString &out = collector.out;
    while (out.endsWith(QLatin1Char('\n')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}
