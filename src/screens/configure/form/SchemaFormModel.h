#pragma once

#include "schemaform/SchemaFormTree.h"

#include <QAbstractListModel>
#include <QQmlParserStatus>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The schema form's rows: one per field, title line, array section and object element, in drawing
// order, indented by `depth`. The item tree is built once per document pair and holds every edit, so
// rows can be dropped and made again (scrolling, folding, the error banner) without losing input.
class SchemaFormModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString configText READ configText WRITE setConfigText NOTIFY documentsChanged)
    Q_PROPERTY(QString schemaText READ schemaText WRITE setSchemaText NOTIFY documentsChanged)
    Q_PROPERTY(bool usable READ usable NOTIFY documentsChanged)
    Q_PROPERTY(QString unusableReason READ unusableReason NOTIFY documentsChanged)
    Q_PROPERTY(bool showErrors READ showErrors NOTIFY showErrorsChanged)
    Q_PROPERTY(QString errorPath READ errorPath NOTIFY showErrorsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY showErrorsChanged)
    Q_PROPERTY(int errorRow READ errorRow NOTIFY showErrorsChanged)
public:
    enum class RowKind { TitleRow, TextRow, NumberRow, ChoiceRow, CheckRow, ArrayRow, ElementRow };
    Q_ENUM(RowKind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        DepthRole,
        TitleRole,
        ShowTitleRole,
        DescriptionRole,
        ValueTextRole,
        MessageRole,
        ChoicesRole,
        ChoiceIndexRole,
        CheckedRole,
        ExpandedRole,
        ElementIndexRole,
        FractionalRole,
        PathRole,
    };

    explicit SchemaFormModel(QObject *parent = nullptr);

    // C++ hosts hand over the documents directly; the tree works on copies.
    void setDocuments(const nlohmann::ordered_json &config, const nlohmann::ordered_json &schema);
    QString configText() const { return m_configText; }
    void setConfigText(const QString &text);
    QString schemaText() const { return m_schemaText; }
    void setSchemaText(const QString &text);

    bool usable() const { return m_tree.usable(); }
    QString unusableReason() const { return m_tree.unusableReason(); }
    bool showErrors() const { return m_showErrors; }
    QString errorPath() const { return m_errorPath; }
    QString errorMessage() const { return m_errorMessage; }
    int errorRow() const { return m_errorRow; }
    const SchemaFormTree &tree() const { return m_tree; }

    void classBegin() override;
    void componentComplete() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A text or number field changed; returns the text the field keeps (number fields drop what
    // the schema does not allow).
    Q_INVOKABLE QString setText(int row, const QString &text);
    Q_INVOKABLE void choose(int row, int choice);
    Q_INVOKABLE void setChecked(int row, bool checked);
    Q_INVOKABLE void setExpanded(int row, bool expanded);
    // `row` is the array section's row.
    Q_INVOKABLE void addElement(int row);
    // `row` is the row that carries the element's remove button.
    Q_INVOKABLE void removeElement(int row);
    // Emits saved() with the written document when nothing breaks the schema; otherwise shows the
    // errors and names the first wrong field. True when saved.
    Q_INVOKABLE bool save();
    Q_INVOKABLE void dismissErrors();
    Q_INVOKABLE bool isValid() const { return m_tree.isValid(); }
    // The document as it would be saved now, as compact JSON.
    Q_INVOKABLE QString writtenText() const;

signals:
    void documentsChanged();
    void showErrorsChanged();
    void saved(const QString &document);

private:
    struct Row {
        RowKind kind;
        JsonSchemaFormObject *item;
        int depth;
        int elementIndex;
    };

    void rebuild();
    void reload(const std::function<void()> &loadTree);
    void relayout(int firstChanged, int lastChanged);
    void appendRows(std::vector<Row> &rows, JsonSchemaFormObject *item, int depth, int elementIndex) const;
    const Row *rowAt(int row) const;
    int rowOf(const JsonSchemaFormObject *item) const;

    // Documents given from QML are read once both are set.
    bool m_complete = true;
    QString m_configText;
    QString m_schemaText;
    SchemaFormTree m_tree;
    std::vector<Row> m_rows;
    QSet<const JsonSchemaFormObject *> m_collapsed;
    bool m_showErrors = false;
    QString m_errorPath;
    QString m_errorMessage;
    int m_errorRow = -1;
};
