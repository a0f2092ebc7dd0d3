/*
 * Computes a catalog card's look as pure functions of the arguments, with no state kept between
 * calls. The results are QVariant maps and lists, whose string keys QML reads as properties, so
 * renaming a key here breaks the QML that uses it.
 */
#include "screens/home/HomeCardRules.h"

#include "config/ConfigModel.h"

namespace {

// Carries the colour and its palette key side by side; the two must name the same palette entry in
// each call.
QVariantMap bar(const QString &label, const QColor &ground, const QString &role, const QString &action)
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("ground"), ground},
            {QStringLiteral("groundRole"), role},
            {QStringLiteral("action"), action}};
}

QVariantMap icon(const QString &name, const QColor &color)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("color"), color}};
}

} // namespace

// Early returns set the priority: connected, not installed, being installed and in the cart gives
// "Installing..." with "absorb", since the cart test isn't reached.
QVariantMap HomeCardRules::cartBar(bool connected, bool installed, bool beingInstalled, bool inCart)
{
    if (!connected)
        return bar(QString(), appConfig.primaryBlue, QStringLiteral("primaryBlue"), QStringLiteral("none"));
    if (installed)
        return bar(QStringLiteral("Already Installed"), appConfig.secondaryLight, QStringLiteral("secondaryLight"),
                   QStringLiteral("none"));
    if (beingInstalled)
        return bar(QStringLiteral("Installing..."), appConfig.primaryPink, QStringLiteral("primaryPink"),
                   QStringLiteral("absorb"));
    if (inCart)
        return bar(QStringLiteral("Remove from cart"), appConfig.primaryPink, QStringLiteral("primaryPink"),
                   QStringLiteral("remove"));
    return bar(QStringLiteral("Add to cart"), appConfig.primaryPink, QStringLiteral("primaryPink"),
               QStringLiteral("add"));
}

bool HomeCardRules::descriptionHasShade(const QString &text)
{
    // Counts line feeds, not lines: "a\nb\nc\nd" has three and gets the shade, "a\nb\nc" has two
    // and doesn't.
    return text.count(QLatin1Char('\n')) >= 3;
}

// Append order is display order, and each flag adds its icon regardless of the others.
QVariantList HomeCardRules::overlayIcons(bool isNew, bool inCart, bool beingInstalled, bool installed)
{
    QVariantList out;
    if (isNew)
        out.append(icon(QStringLiteral("new_releases"), appConfig.primaryPink));
    if (inCart)
        out.append(icon(QStringLiteral("shopping_cart"), appConfig.secondaryLight));
    if (beingInstalled)
        out.append(icon(QStringLiteral("hourglass_bottom"), appConfig.secondaryLight));
    if (installed)
        out.append(icon(QStringLiteral("save"), appConfig.secondaryLight));
    return out;
}
