#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class ContainerProvider;
Q_MOC_INCLUDE("state/ContainerProvider.h")

// The panels of the API viewer: one per API of the container that the selection names, in the
// order of the container's documents, each with its document as safe rich text. Exactly one panel
// is open, the one at `index`. It follows the device: a document published again is rendered
// again, an emptied documentation leaves no panels, and pictures appear once they have loaded.
class ApiViewerModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ContainerProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QStringList selection READ selection WRITE setSelection NOTIFY selectionChanged)
    // Links are not underlined and web links do nothing.
    Q_PROPERTY(bool isLocal READ isLocal WRITE setIsLocal NOTIFY isLocalChanged)
    // The width the documents are laid out in: wider pictures are drawn scaled down to it.
    Q_PROPERTY(int pictureWidth READ pictureWidth WRITE setPictureWidth NOTIFY pictureWidthChanged)
    Q_PROPERTY(int index READ openIndex NOTIFY indexChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QStringList apiNames READ apiNames NOTIFY countChanged)
public:
    enum Role { ApiNameRole = Qt::UserRole + 1, HtmlRole, OpenRole };

    explicit ApiViewerModel(QObject *parent = nullptr);

    ContainerProvider *provider() const { return m_provider; }
    void setProvider(ContainerProvider *provider);
    QString name() const { return m_name; }
    void setName(const QString &value);
    QStringList selection() const { return m_selection; }
    void setSelection(const QStringList &value);
    bool isLocal() const { return m_isLocal; }
    void setIsLocal(bool value);
    int pictureWidth() const { return m_pictureWidth; }
    void setPictureWidth(int value);
    int openIndex() const { return m_index; }
    int count() const { return int(m_panels.size()); }
    QStringList apiNames() const;

    // A tap on a panel's header: that panel is the open one (tapping the open one keeps it open).
    Q_INVOKABLE void openPanel(int row);
    // A tapped link. True when `selectedContainer` now names a container whose detail screen the
    // caller opens; web and mail links go to the browser outside local mode.
    Q_INVOKABLE bool followLink(const QString &link);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void providerChanged();
    void nameChanged();
    void selectionChanged();
    void isLocalChanged();
    void pictureWidthChanged();
    void indexChanged();
    void countChanged();

private:
    // A panel's document is rendered when first asked for (the open panel's Text asks), not with
    // the others: a device may publish many long documents at once.
    struct Panel {
        QString name;
        QString markdown;
        mutable std::optional<QString> html;
        mutable QStringList images;
        // A picture is drawn, so its size follows the width.
        mutable bool drawsPictures = false;
        // Pictures dropped for the memory budget load again only when the document is shown anew.
        bool reloadPictures = true;
    };
    void refresh();
    void pictureLoaded(const QString &address);
    // The rendered panels `which` picks are rendered again when next asked for.
    void renderAgain(const std::function<bool(const Panel &)> &which);
    QString html(int row) const;

    QPointer<ContainerProvider> m_provider;
    QList<QMetaObject::Connection> m_connections;
    QString m_name;
    QStringList m_selection;
    bool m_isLocal = false;
    int m_pictureWidth = 0;
    int m_index = 0;
    std::vector<Panel> m_panels;
};
