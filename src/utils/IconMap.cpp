#include "utils/IconMap.h"
#include "utils/Logging.h"

#include <QDebug>
#include <QFontDatabase>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

// Must be sorted in strcmp order, since isBaseName searches it by halves; a name out of place may
// not be found.
extern const char *const kIconBaseNames[];
extern const std::size_t kIconBaseNameCount;

namespace {

struct Style {
    const char *suffix;
    QString family;
};

// Every entry of a catalog looks up its icons: the families are shared, not built anew each time.
const QString &filledFamily()
{
    static const QString family = QStringLiteral("Material Icons");
    return family;
}

const Style (&styles())[3]
{
    static const Style list[] = {
        {"_outlined", QStringLiteral("Material Icons Outlined")},
        {"_rounded", QStringLiteral("Material Icons Round")},
        {"_sharp", QStringLiteral("Material Icons Sharp")},
    };
    return list;
}

// lower_bound gives the first name not less than the one sought, which may be a different name or
// the end, hence both checks.
bool isBaseName(const char *name)
{
    const char *const *begin = kIconBaseNames;
    const char *const *end = kIconBaseNames + kIconBaseNameCount;
    auto it = std::lower_bound(begin, end, name, [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    return it != end && std::strcmp(*it, name) == 0;
}

// Writes to out only on success. With "home" in the table but not "home_outlined", the latter is
// cut at index 4 and yields the outlined family with "home". The whole name is tried first, so a
// base name that itself ends in a style suffix stays whole.
bool lookup(const QString &name, Icon &out)
{
    // Icon names are short ASCII words; anything else is no icon.
    char n[64];
    const qsizetype size = name.size();
    // The buffer needs room for the closing zero, so 63 characters is the longest name accepted.
    if (size == 0 || size >= qsizetype(sizeof n))
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = name[i].unicode();
        if (c == 0 || c >= 0x80)
            return false;
        n[i] = char(c);
    }
    n[size] = '\0';
    if (isBaseName(n)) {
        out = {filledFamily(), name};
        return true;
    }
    for (const Style &s : styles()) {
        const std::size_t suffix = std::strlen(s.suffix);
        // The name must be longer than the suffix, so a bare "_sharp" is not cut down to an empty
        // name.
        if (std::size_t(size) > suffix && std::strcmp(n + size - qsizetype(suffix), s.suffix) == 0) {
            n[size - qsizetype(suffix)] = '\0';
            if (isBaseName(n)) {
                out = {s.family, QString::fromLatin1(n)};
                return true;
            }
            // Puts back the underscore that the cut overwrote, so the next suffix is compared with
            // the full name.
            n[size - qsizetype(suffix)] = s.suffix[0];
        }
    }
    return false;
}

} // namespace

Icon IconMap::FromString(const QString &name)
{
    // A catalog's sections name the same few icons over and over, in texts shared between entries:
    // the last icon of each slot is kept, keyed by the text's storage. The slot holds that storage,
    // so the same address is the same text; texts that own no storage are looked up every time.
    struct Slot {
        QString name;
        Icon icon;
        bool filled = false;
    };
    thread_local std::array<Slot, 64> recent;
    Slot *slot = nullptr;
    if (name.data_ptr().isMutable()) {
        slot = &recent[(reinterpret_cast<quintptr>(name.constData()) >> 4) % recent.size()];
        if (slot->filled && slot->name.constData() == name.constData() && slot->name.size() == name.size())
            return slot->icon;
    }
    Icon icon;
    if (!lookup(name, icon))
        icon = {QStringLiteral("Material Icons Outlined"), QStringLiteral("question_answer")};
    if (slot)
        *slot = {name, icon, true};
    return icon;
}

bool IconMap::contains(const QString &name)
{
    Icon icon;
    return lookup(name, icon);
}

std::size_t IconMap::size()
{
    // Each base name counts once per family: filled, outlined, rounded and sharp.
    return kIconBaseNameCount * 4;
}

void IconMap::loadFonts()
{
    // Later calls do nothing, even if a font failed to load; a failure is logged and the remaining
    // files are still tried.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *file : {"material-icons.ttf", "material-icons-outlined.ttf", "material-icons-round.ttf",
                                 "material-icons-sharp.ttf"}) {
            if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/") + QLatin1String(file)) < 0)
                qCWarning(lcUi).noquote() << "Could not load icon font" << file;
        }
    });
}
