/*
 * Answers the panel's questions from the arguments alone: how to shorten a name, which commands a
 * row's menu has, which entry a row opens and which tunnel buttons to offer. The functions are
 * static, keep nothing between calls and send no signals, so a caller must ask again after the
 * catalog or another input has changed. Those that take a model reduce it to plain values first, a
 * list of names or a single flag, and pass these to a rule that needs no model.
 */
#include "screens/sidenav/SideNavRules.h"

#include "state/ContainerListModel.h"

#include <QVariantMap>

QString SideNavRules::shortName(const QString &name)
{
    if (name.size() < kNameLimit)
        return name;
    // A 40-character name loses its first 10 characters and gains the dots, which makes 33 in all.
    return QStringLiteral("...") + name.right(kNameLimit);
}

QVariantList SideNavRules::menuItems(const QString &name, const QStringList &running, const QStringList &locked,
                                     const QStringList &screens, bool configurable)
{
    // Every row gets all three keys; "screen" stays empty except in the rows that name one.
    auto item = [](const QString &text, const QString &action, const QString &screen = QString()) {
        return QVariantMap{
            {QStringLiteral("text"), text}, {QStringLiteral("action"), action}, {QStringLiteral("screen"), screen}};
    };
    QVariantList out;
    // The order of these steps is the order of the menu. For a container that is running and
    // locked, with documents and screens ["1", "2"], the rows are Stop, Configure, Auto select
    // screen, Select screen 1 and Select screen 2; Remove is left out because of the lock.
    if (running.contains(name))
        out << item(QStringLiteral("Stop"), QStringLiteral("stop"));
    else
        out << item(QStringLiteral("Start"), QStringLiteral("start"));
    if (!locked.contains(name))
        out << item(QStringLiteral("Remove"), QStringLiteral("remove"));
    if (configurable && running.contains(name))
        out << item(QStringLiteral("Configure"), QStringLiteral("configure"));
    if (screens.size() > 1) {
        out << item(QStringLiteral("Auto select screen"), QStringLiteral("screen"));
        for (const QString &screen : screens)
            out << item(QStringLiteral("Select screen ") + screen, QStringLiteral("screen"), screen);
    }
    return out;
}

QString SideNavRules::detailTarget(const QStringList &catalogNames, const QString &name)
{
    // The name must be in the list exactly as given: "web" is not found when the list has only
    // "web ". After that, spaces around the names no longer count, and the first match is returned
    // in the list's own spelling.
    if (!catalogNames.contains(name))
        return {};
    const QString wanted = name.trimmed();
    for (const QString &candidate : catalogNames) {
        if (candidate.trimmed() == wanted)
            return candidate;
    }
    return {};
}

QString SideNavRules::detailTarget(QObject *model, const QString &name)
{
    // The cast also gives null for a null model, so a missing catalog and one of another type both
    // end in an empty result.
    const auto *containers = qobject_cast<const ContainerListModel *>(model);
    if (!containers)
        return {};
    QStringList names;
    names.reserve(int(containers->entries().size()));
    // Entries without a name cannot be the one asked for; they must not stop the search either.
    for (const auto &entry : containers->entries()) {
        if (entry && entry->name)
            names << *entry->name;
    }
    return detailTarget(names, name);
}

bool SideNavRules::showPrivateNetwork(bool connected, bool online)
{
    return connected && !online;
}

bool SideNavRules::createTunnelRule(bool connected, bool isLocal, bool online, bool helperRunning)
{
    // Takes the helper's state as a plain flag, so the rule can be checked without building a
    // catalog.
    return connected && !isLocal && helperRunning && !online;
}

bool SideNavRules::dhcpHelperRunning(QObject *model)
{
    const QString helper = QString::fromLatin1(kDhcpHelper);
    if (const auto *containers = qobject_cast<const ContainerListModel *>(model)) {
        for (const auto &entry : containers->entries()) {
            // name and isRunning are optional: an entry without a name is passed over, and one
            // without a running state counts as stopped.
            if (entry && entry->name && *entry->name == helper && entry->isRunning.value_or(false))
                return true;
        }
        return false;
    }
    // Any other list model with "name" and "isRunning" roles (a stand-in catalog).
    const auto *other = qobject_cast<const QAbstractItemModel *>(model);
    if (!other)
        return false;
    const auto roles = other->roleNames();
    // The role numbers belong to the model, so they are looked up by name. A model that lacks
    // either role can never report the helper as running.
    const int nameRole = roles.key("name", -1);
    const int runningRole = roles.key("isRunning", -1);
    if (nameRole < 0 || runningRole < 0)
        return false;
    for (int row = 0; row < other->rowCount(); ++row) {
        const QModelIndex index = other->index(row, 0);
        if (other->data(index, nameRole).toString() == helper && other->data(index, runningRole).toBool())
            return true;
    }
    return false;
}

bool SideNavRules::showCreateTunnel(bool connected, bool isLocal, bool online, QObject *containers)
{
    // The helper's state is an argument, so the catalog is scanned on every call, even while
    // disconnected.
    return createTunnelRule(connected, isLocal, online, dhcpHelperRunning(containers));
}

QString SideNavRules::addressFieldText(const QVariant &ip)
{
    // An undefined or null value from QML gives an empty field.
    return ip.isValid() && !ip.isNull() ? ip.toString() : QString();
}

QVariantList SideNavRules::webInstructions(const QString &windowsUrl, const QString &linuxUrl,
                                           const QString &appimageGuideUrl)
{
    auto line = [](const QString &text, const QString &link = QString()) {
        return QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("link"), link}};
    };
    auto section = [](const QString &title, const QVariantList &lines) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("lines"), lines}};
    };
    return {
        section(QStringLiteral("From Windows"),
                {line(QStringLiteral("- Download our app "), windowsUrl), line(QStringLiteral("- unpack the zip file")),
                 line(QStringLiteral("- start orvale-launcher.exe from")),
                 line(QStringLiteral("  the unpack directory"))}),
        section(QStringLiteral("From Linux"), {line(QStringLiteral("- Download our app "), linuxUrl),
                                               line(QStringLiteral("- Follow the AppImage guide "), appimageGuideUrl)}),
    };
}
