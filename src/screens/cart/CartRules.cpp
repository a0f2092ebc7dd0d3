#include "screens/cart/CartRules.h"

namespace {

QStringList texts(const QVariant &value)
{
    return value.toStringList();
}

} // namespace

qreal CartRules::panelWidth(qreal w)
{
    if (w > 1350)
        return 0.5 * w;
    if (w > 1100)
        return 0.6 * w;
    if (w > 900)
        return 0.7 * w;
    if (w > 750)
        return 0.8 * w;
    return 0.9 * w;
}

qreal CartRules::panelHeight(qreal h)
{
    return h >= 600 ? 0.8 * h : 0.7 * h;
}

qreal CartRules::gridRatio(qreal w)
{
    if (w > 510)
        return 1.2;
    if (w > 460)
        return 0.8;
    if (w > 380)
        return 0.65;
    return 0.55;
}

qreal CartRules::termsDialogWidth(qreal w)
{
    if (w > 1200)
        return 0.6 * w;
    if (w > 950)
        return 0.7 * w;
    if (w > 800)
        return 0.8 * w;
    return 0.9 * w;
}

QString CartRules::listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool CartRules::showVersionSelector(const QVariantMap &entry)
{
    return !entry.value(QStringLiteral("installed")).toBool() && entry.value(QStringLiteral("installable")).toBool();
}

bool CartRules::showWarning(const QVariantMap &entry)
{
    return entry.value(QStringLiteral("installed")).toBool() || !entry.value(QStringLiteral("installable")).toBool() ||
           !texts(entry.value(QStringLiteral("problems"))).isEmpty();
}

QString CartRules::wideSelectedVersion(const QVariantMap &entry)
{
    const QString chosen = entry.value(QStringLiteral("selectedVersion")).toString();
    if (!chosen.isEmpty())
        return chosen;
    return texts(entry.value(QStringLiteral("versions"))).value(0);
}

QStringList CartRules::conflictLines(const QVariantList &cart)
{
    QStringList lines;
    for (const QVariant &row : cart)
        for (const QString &problem : texts(row.toMap().value(QStringLiteral("problems"))))
            lines << QStringLiteral("• ") + problem;
    return lines;
}

QStringList CartRules::warningLines(const QVariantMap &entry, const QVariantList &cart,
                                    const QStringList &deviceCapabilities)
{
    QStringList lines;
    if (entry.value(QStringLiteral("installed")).toBool())
        lines << QStringLiteral("• This container is already installed on the device.");
    if (!entry.value(QStringLiteral("installable")).toBool())
        lines << QStringLiteral("• Some of the capabilities aren't support by the device(Capabilities ") +
                     listText(deviceCapabilities) + QStringLiteral(") as required by this container(Capabilities ") +
                     listText(texts(entry.value(QStringLiteral("capabilities")))) + QStringLiteral(").");
    return lines + conflictLines(cart);
}

QStringList CartRules::installTooltipLines(bool authenticated, const QVariantList &cart)
{
    QStringList lines;
    if (!authenticated)
        lines << QStringLiteral("• The device isn't authenticated to install containers.");
    return lines + conflictLines(cart);
}

QString CartRules::dependencyToolTipText(const QVariantMap &entry)
{
    return texts(entry.value(QStringLiteral("dependenciesMandatory"))).isEmpty()
               ? QStringLiteral("This container have no additional dependencies.")
               : QStringLiteral("This container will require installation of following containers.");
}

bool CartRules::canInstall(const QVariantList &cart)
{
    for (const QVariant &row : cart) {
        const QVariantMap e = row.toMap();
        if (e.value(QStringLiteral("inCart")).toBool() && !e.value(QStringLiteral("installed")).toBool() &&
            e.value(QStringLiteral("installable")).toBool() && texts(e.value(QStringLiteral("problems"))).isEmpty())
            return true;
    }
    return false;
}

bool CartRules::checkInstallSanity(bool canInstall, const QVariantList &cart, const QStringList &architectureFilter,
                                   bool authenticated)
{
    if (architectureFilter.isEmpty())
        return canInstall;
    bool result = canInstall;
    for (const QVariant &row : cart) {
        // The row's isPublic is the device architecture's flag; without data or flag it is invalid
        // and the entry counts for nothing, logged in or not.
        const QVariant isPublic = row.toMap().value(QStringLiteral("isPublic"));
        if (!isPublic.isValid() || isPublic.isNull())
            continue;
        if (isPublic.toBool() || authenticated)
            result = true;
    }
    return result;
}
