#include "screens/sidenav/SideNavBackend.h"

#include "config/ConfigModel.h"
#include "state/ContainerListModel.h"

#include <QVariantMap>

#include <algorithm>

void SideNavBackend::setConnected(bool value)
{
    if (value == m_connected)
        return;
    m_connected = value;
    emit connectedChanged();
    update();
}

void SideNavBackend::setOnline(bool value)
{
    if (value == m_online)
        return;
    m_online = value;
    emit onlineChanged();
    update();
}

void SideNavBackend::setIsLocal(bool value)
{
    if (value == m_isLocal)
        return;
    m_isLocal = value;
    emit isLocalChanged();
    update();
}

void SideNavBackend::setIp(const QString &value)
{
    if (value == m_ip)
        return;
    m_ip = value;
    emit ipChanged();
    // Reached only when the login address differs from the last one, so setting the same address
    // again keeps what the user has typed since.
    setAddress(value);
}

void SideNavBackend::setUserName(const QString &value)
{
    if (m_session)
        m_session->setTypedUserName(value);
    if (value == m_userName)
        return;
    m_userName = value;
    emit userNameChanged();
}

void SideNavBackend::setToken(const QString &value)
{
    if (m_session)
        m_session->setTypedToken(value);
    if (value == m_token)
        return;
    m_token = value;
    emit tokenChanged();
}

void SideNavBackend::setSession(SessionState *session)
{
    if (session == m_session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        // The drawer's panel and the one in place share what was typed.
        connect(session, &SessionState::typedUserNameChanged, this,
                [this] { setUserName(m_session->typedUserName()); });
        connect(session, &SessionState::typedTokenChanged, this, [this] { setToken(m_session->typedToken()); });
        setUserName(session->typedUserName());
        setToken(session->typedToken());
    }
    emit sessionChanged();
}

void SideNavBackend::setAddress(const QString &value)
{
    if (value == m_address)
        return;
    m_address = value;
    emit addressChanged();
}

void SideNavBackend::setCatalog(QAbstractItemModel *model)
{
    if (model == m_catalog)
        return;
    for (const auto &connection : std::as_const(m_catalogConnections))
        disconnect(connection);
    m_catalogConnections.clear();
    m_catalog = model;
    if (model) {
        // A new catalog, or the helper's row changing, can show or hide "Create tunnel".
        auto reread = [this] { update(true); };
        m_catalogConnections = {
            connect(model, &QAbstractItemModel::modelReset, this, reread),
            connect(model, &QAbstractItemModel::rowsInserted, this, reread),
            connect(model, &QAbstractItemModel::rowsRemoved, this, reread),
            connect(model, &QAbstractItemModel::dataChanged, this,
                    [this, reread](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                        // The catalog's rows keep their names: only the helper's own row can change
                        // the answer, and a status evaluation changes many rows.
                        if (qobject_cast<const ContainerListModel *>(m_catalog.data()) &&
                            (m_helperRow < topLeft.row() || m_helperRow > bottomRight.row()))
                            return;
                        reread();
                    }),
            connect(model, &QObject::destroyed, this,
                    [this] {
                        m_helperRunning = false;
                        update();
                    }),
        };
    }
    emit catalogChanged();
    update(true);
}

void SideNavBackend::update(bool readCatalog)
{
    if (readCatalog) {
        m_helperRunning = dhcpHelperRunning(m_catalog);
        m_helperRow = -1;
        if (const auto *containers = qobject_cast<const ContainerListModel *>(m_catalog.data())) {
            const auto &entries = containers->entries();
            const QString helper = QString::fromLatin1(kDhcpHelper);
            const auto it = std::find_if(entries.begin(), entries.end(),
                                         [&](const auto &e) { return e && e->name && *e->name == helper; });
            if (it != entries.end())
                m_helperRow = int(it - entries.begin());
        }
    }
    const bool privateNetwork = showPrivateNetwork();
    const bool createTunnel = showCreateTunnel();
    if (privateNetwork != m_privateNetwork) {
        m_privateNetwork = privateNetwork;
        emit showPrivateNetworkChanged();
    }
    if (createTunnel != m_createTunnel) {
        m_createTunnel = createTunnel;
        emit showCreateTunnelChanged();
    }
}

QString SideNavBackend::detailTarget(const QStringList &catalogNames, const QString &name)
{
    if (!catalogNames.contains(name))
        return {};
    const QString wanted = name.trimmed();
    for (const QString &candidate : catalogNames) {
        if (candidate.trimmed() == wanted)
            return candidate;
    }
    return {};
}

QString SideNavBackend::detailTarget(const QString &name) const
{
    // Only a ContainerListModel has the entries needed here; with no catalog or another kind of
    // model the result is empty.
    const auto *containers = qobject_cast<const ContainerListModel *>(m_catalog.data());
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

bool SideNavBackend::dhcpHelperRunning(const QAbstractItemModel *model)
{
    const QString helper = QString::fromLatin1(kDhcpHelper);
    if (const auto *containers = qobject_cast<const ContainerListModel *>(model)) {
        for (const auto &entry : containers->entries()) {
            // An entry whose running state is unknown counts as stopped. The search continues past
            // it, so one running entry of that name is enough.
            if (entry && entry->name && *entry->name == helper && entry->isRunning.value_or(false))
                return true;
        }
        return false;
    }
    // Any other list model with "name" and "isRunning" roles (a stand-in catalog).
    if (!model)
        return false;
    const auto roles = model->roleNames();
    // roleNames() maps numbers to names, so key() searches it backwards, with -1 for a name that
    // is not there. Both roles are needed to judge a row.
    const int nameRole = roles.key("name", -1);
    const int runningRole = roles.key("isRunning", -1);
    if (nameRole < 0 || runningRole < 0)
        return false;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index, nameRole).toString() == helper && model->data(index, runningRole).toBool())
            return true;
    }
    return false;
}

QVariantList SideNavBackend::webInstructions()
{
    // A line without a link still carries the "link" key, with an empty string, so the page can
    // read both keys from every line.
    auto line = [](const QString &text, const QString &link = QString()) {
        return QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("link"), link}};
    };
    auto section = [](const QString &title, const QVariantList &lines) {
        return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("lines"), lines}};
    };
    return {
        section(QStringLiteral("From Windows"),
                {line(QStringLiteral("- Download our app "), appConfig.downloadWindowsUrl),
                 line(QStringLiteral("- unpack the zip file")),
                 line(QStringLiteral("- start orvale-launcher.exe from")),
                 line(QStringLiteral("  the unpack directory"))}),
        section(QStringLiteral("From Linux"),
                {line(QStringLiteral("- Download our app "), appConfig.downloadLinuxUrl),
                 line(QStringLiteral("- Follow the AppImage guide "), appConfig.appimageGuideUrl)}),
    };
}
