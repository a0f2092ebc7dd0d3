#include "screens/home/HomeCardBackend.h"

#include "config/ConfigModel.h"
#include "markdown/MarkdownPlainText.h"

// Takes the member by reference so the flag setters share one comparison and one pair of signals.
// Both are needed: the overlay icons listen to flagsChanged, the cart outputs to cartChanged.
void HomeCardBackend::setFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit flagsChanged();
    emit cartChanged();
}

void HomeCardBackend::setText(QString &text, const QString &value)
{
    if (text == value)
        return;
    text = value;
    m_descriptionText.reset();
    emit descriptionChanged();
}

QString HomeCardBackend::descriptionText() const
{
    if (!m_descriptionText)
        m_descriptionText = MarkdownPlainText::fromMarkdown(descriptionSource());
    return *m_descriptionText;
}

void HomeCardBackend::setConnected(bool value)
{
    if (m_connected == value)
        return;
    m_connected = value;
    emit connectedChanged();
    // The cart bar's action and label follow the link.
    emit cartChanged();
}

void HomeCardBackend::setInstalled(bool value)
{
    setFlag(m_installed, value);
}
void HomeCardBackend::setBeingInstalled(bool value)
{
    setFlag(m_beingInstalled, value);
}
void HomeCardBackend::setInCart(bool value)
{
    setFlag(m_inCart, value);
}
void HomeCardBackend::setIsNew(bool value)
{
    setFlag(m_isNew, value);
}
void HomeCardBackend::setSummary(const QString &value)
{
    setText(m_summary, value);
}
void HomeCardBackend::setDescription(const QString &value)
{
    setText(m_description, value);
}
void HomeCardBackend::setFormattedText(const QString &value)
{
    setText(m_formattedText, value);
}

void HomeCardBackend::setCategories(const QStringList &value)
{
    if (m_categories == value)
        return;
    m_categories = value;
    emit categoriesChanged();
}

// The first matching state wins: link, installed, being installed, in the cart.
HomeCardBackend::CartAction HomeCardBackend::cartAction() const
{
    // A connected card that is both being installed and in the cart gives Absorb, not Remove.
    if (!m_connected || m_installed)
        return None;
    if (m_beingInstalled)
        return Absorb;
    return m_inCart ? Remove : Add;
}

QString HomeCardBackend::cartLabel() const
{
    // Tests the states in the same order as cartAction; changing one order alone would let the
    // label promise a different action.
    if (!m_connected)
        return {};
    if (m_installed)
        return QStringLiteral("Already Installed");
    if (m_beingInstalled)
        return QStringLiteral("Installing...");
    return m_inCart ? QStringLiteral("Remove from cart") : QStringLiteral("Add to cart");
}

QColor HomeCardBackend::cartColor() const
{
    if (!m_connected)
        return appConfig.primaryBlue;
    return m_installed ? appConfig.secondaryLight : appConfig.primaryPink;
}

// The flags are tested independently, so a new entry in the cart yields both icons.
QStringList HomeCardBackend::overlayIcons() const
{
    QStringList out;
    if (m_isNew)
        out << QStringLiteral("new_releases");
    if (m_inCart)
        out << QStringLiteral("shopping_cart");
    if (m_beingInstalled)
        out << QStringLiteral("hourglass_bottom");
    if (m_installed)
        out << QStringLiteral("save");
    return out;
}

QColor HomeCardBackend::overlayColor(const QString &icon) const
{
    return icon == QLatin1String("new_releases") ? appConfig.primaryPink : appConfig.secondaryLight;
}
