#include "utils/IconMap.h"
#include "utils/Logging.h"

#include <QDebug>
#include <QFontDatabase>

#include <algorithm>
#include <cstring>
#include <mutex>

extern const char *const kIconBaseNames[];
extern const std::size_t kIconBaseNameCount;

namespace {

struct Style {
    const char *suffix;
    const char *family;
};

const Style kFilled{"", "Material Icons"};
const Style kStyles[] = {
    {"_outlined", "Material Icons Outlined"},
    {"_rounded", "Material Icons Round"},
    {"_sharp", "Material Icons Sharp"},
};

bool isBaseName(const QByteArray &name)
{
    const char *const *begin = kIconBaseNames;
    const char *const *end = kIconBaseNames + kIconBaseNameCount;
    auto it = std::lower_bound(begin, end, name.constData(),
                               [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    return it != end && std::strcmp(*it, name.constData()) == 0;
}

bool lookup(const QString &name, Icon &out)
{
    const QByteArray n = name.toUtf8();
    if (!n.isEmpty() && isBaseName(n)) {
        out = {QString::fromLatin1(kFilled.family), name};
        return true;
    }
    for (const Style &s : kStyles) {
        const QByteArray suffix(s.suffix);
        if (n.size() > suffix.size() && n.endsWith(suffix)) {
            const QByteArray base = n.left(n.size() - suffix.size());
            if (isBaseName(base)) {
                out = {QString::fromLatin1(s.family), QString::fromUtf8(base)};
                return true;
            }
        }
    }
    return false;
}

} // namespace

Icon IconMap::FromString(const QString &name)
{
    Icon icon;
    if (lookup(name, icon))
        return icon;
    return {QStringLiteral("Material Icons Outlined"), QStringLiteral("question_answer")};
}

bool IconMap::contains(const QString &name)
{
    Icon icon;
    return lookup(name, icon);
}

std::size_t IconMap::size()
{
    return kIconBaseNameCount * 4;
}

void IconMap::loadFonts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *file : {"material-icons.woff", "material-icons-outlined.woff", "material-icons-round.woff",
                                 "material-icons-sharp.woff"}) {
            if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + QLatin1String(file)) < 0)
                qCWarning(lcUi).noquote() << "Could not load icon font" << file;
        }
    });
}
