#include "catalog/CatalogDate.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <string_view>

namespace {

// The extended form with seconds and a zone (2024-03-31T11:13:59Z, ...+02:00), which every catalog
// writes, by hand; anything else through Qt and the basic form below. Nothing is accepted here that
// Qt would read differently.
std::optional<qint64> fastIsoMsecs(std::string_view s)
{
    const auto digits = [&](std::size_t at, std::size_t n, int *out) {
        if (at + n > s.size())
            return false;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            v = v * 10 + (s[i] - '0');
        }
        *out = v;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (s.size() < 20 || !digits(0, 4, &y) || s[4] != '-' || !digits(5, 2, &mo) || s[7] != '-' || !digits(8, 2, &d) ||
        s[10] != 'T' || !digits(11, 2, &h) || s[13] != ':' || !digits(14, 2, &mi) || s[16] != ':' ||
        !digits(17, 2, &sec))
        return std::nullopt;
    std::size_t at = 19;
    int ms = 0;
    if (s[at] == '.') {
        int frac = 0;
        if (!digits(at + 1, 3, &frac))
            return std::nullopt;
        ms = frac;
        at += 4;
    }
    int offsetMin = 0;
    if (at + 1 == s.size() && s[at] == 'Z') {
        offsetMin = 0;
    } else if (at + 6 == s.size() && (s[at] == '+' || s[at] == '-') && s[at + 3] == ':') {
        int oh = 0, om = 0;
        if (!digits(at + 1, 2, &oh) || !digits(at + 4, 2, &om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetMin = (oh * 60 + om) * (s[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const QDate date(y, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return ((days * 24 + h) * 60 + mi - offsetMin) * 60000LL + sec * 1000LL + ms;
}

// Extended forms through Qt; the basic form (20240131T101500Z) by hand, as Qt does not read it.
QDateTime parseIsoDateTime(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt;
    static const QRegularExpression basic(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:[T "
                       "](\\d{2})(?:(\\d{2})(?:(\\d{2})(?:[.,](\\d{1,6}))?)?)?)?(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto m = basic.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return {};
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time);
    if (zone == QLatin1String("Z"))
        return QDateTime(date, time, Qt::UTC);
    const QString digits = QString(zone).remove(QLatin1Char(':'));
    const int offset = (digits.mid(1, 2).toInt() * 60 + digits.mid(3, 2).toInt()) * 60;
    return QDateTime(date, time, Qt::OffsetFromUTC, zone.startsWith(QLatin1Char('-')) ? -offset : offset);
}

} // namespace

namespace CatalogDate {

std::optional<qint64> msecsOf(const QString &text)
{
    char ascii[32];
    const qsizetype n = text.size();
    if (n <= qsizetype(sizeof ascii) &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        std::transform(text.begin(), text.end(), ascii, [](QChar c) { return char(c.unicode()); });
        if (const auto fast = fastIsoMsecs(std::string_view(ascii, std::size_t(n))))
            return fast;
    }
    const QDateTime created = parseIsoDateTime(text);
    if (!created.isValid())
        return std::nullopt;
    return created.toMSecsSinceEpoch();
}

} // namespace CatalogDate
